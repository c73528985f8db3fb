// A program built against an installed libftwhole: checks ftw::version()
// against the version its build found, then analyses
// top = (a AND b) OR (c AND NOT a) and checks the exact probability, the
// Birnbaum importance of c, and the minimal cut sets of the coherent
// approximation ({a, b} and {c}) against values worked out by hand.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <ftwhole/ftwhole.h>

static int failures;
static void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "whole_consumer: %s\n", what);
    ++failures;
  }
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: whole_consumer VERSION\n");
    return 2;
  }
  check(std::strcmp(ftw::version(), argv[1]) == 0, "ftw::version() differs from the version found");

  ftw::Model m;
  const ftw::Ref a = m.addBasic("a", 0.1), b = m.addBasic("b", 0.2), c = m.addBasic("c", 0.3);
  const ftw::Ref top = m.gate("top"), ab = m.gate("ab"), nota = m.gate("nota"), cna = m.gate("cna");
  m.define(ab, ftw::Op::And, {a, b});
  m.define(nota, ftw::Op::Not, {a});
  m.define(cna, ftw::Op::And, {c, nota});
  m.define(top, ftw::Op::Or, {ab, cna});
  m.setTop(top);
  std::string message;
  check(m.validate(&message) == ftw::Status::Ok, "the model is refused");

  ftw::Analysis analysis(m);
  ftw::ProbabilityResult p;
  check(analysis.probability(p) == ftw::Status::Ok, "probability failed");
  // The two terms are disjoint: 0.1 * 0.2 + 0.9 * 0.3.
  check(p.exact && std::fabs(p.value - 0.29) < 1e-12, "the exact probability is not 0.29");

  std::vector<ftw::Importance> imp;
  check(analysis.importance(imp) == ftw::Status::Ok && imp.size() == 3, "importance failed");
  // Birnbaum of c: P(top | c) - P(top | not c) = (0.02 + 0.9) - 0.02.
  for (const ftw::Importance& i : imp)
    if (i.event == c.index) check(std::fabs(i.birnbaum - 0.9) < 1e-12, "the Birnbaum importance of c is not 0.9");

  ftw::CutSetResult cuts;
  check(analysis.cutSets(cuts) == ftw::Status::Ok, "cutSets failed");
  check(!cuts.coherent && cuts.count.value == 2 && cuts.top.size() == 2, "not two minimal cut sets");
  if (cuts.top.size() == 2) {
    check(cuts.top[0].literals.size() == 1 && cuts.top[0].literals[0].event == c.index, "the first set is not {c}");
    check(cuts.top[1].literals.size() == 2, "the second set is not {a, b}");
  }
  if (failures == 0) std::printf("whole_consumer: ftwhole %s, P(top) = %.2f, 2 minimal cut sets\n", ftw::version(), p.value);
  return failures == 0 ? 0 : 1;
}
