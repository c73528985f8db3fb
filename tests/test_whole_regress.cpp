// Faults the fuzz programs found in ftwhole: an analysis cancelled at any
// of its polls answers the calls that follow as a fresh one would (nothing
// half-built is used again); iff of three inputs, as MEF models write it,
// is folded from the left.
#include <gtest/gtest.h>

#include <cmath>

#include "ftwhole/ftwhole.h"
#include "whole_tree_gen.h"

namespace {

using ftw::Op;

using wt::twoOrs;

}  // namespace

TEST(WholeRegress, CallsAfterACancelAnswerAsAFreshAnalysis) {
  const double want = 0.28 * 0.58;
  for (int cancelAt = 0; cancelAt < 12; ++cancelAt) {
    SCOPED_TRACE(cancelAt);
    for (int first = 0; first < 3; ++first) {
      ftw::Options o;
      int polls = 0;
      bool armed = true;
      o.progress = [&](const ftw::Progress&) { return !armed || polls++ != cancelAt; };
      ftw::Analysis a(twoOrs(), o);
      ftw::ProbabilityResult pr;
      ftw::CutSetResult cr;
      std::vector<ftw::Importance> imp;
      // One call, which may be the cancelled one; then all three, no longer cancelled.
      if (first == 0) (void)a.probability(pr);
      if (first == 1) (void)a.cutSets(cr);
      if (first == 2) (void)a.importance(imp);
      armed = false;
      ASSERT_EQ(a.probability(pr), ftw::Status::Ok);
      EXPECT_NEAR(pr.value, want, 1e-15);
      ASSERT_EQ(a.cutSets(cr), ftw::Status::Ok);
      EXPECT_EQ(cr.count.value, 4u);
      ASSERT_EQ(a.importance(imp), ftw::Status::Ok);
      ASSERT_EQ(imp.size(), 4u);
      // Birnbaum of a: P(c or d) x (1 - p_b) = 0.58 x 0.8.
      EXPECT_NEAR(imp[0].birnbaum, 0.58 * 0.8, 1e-15);
    }
  }
}

// iff(iff(a, b), c) is true where an odd number of a, b, c hold:
// 0.1 0.8 0.7 + 0.9 0.2 0.7 + 0.9 0.8 0.3 + 0.1 0.2 0.3.
TEST(WholeRegress, IffOfThreeInputsFoldsFromTheLeft) {
  ftw::Model m;
  auto top = m.gate("top");
  m.define(top, Op::Iff, {m.addBasic("a", .1), m.addBasic("b", .2), m.addBasic("c", .3)});
  m.setTop(top);
  std::string why;
  ASSERT_EQ(m.validate(&why), ftw::Status::Ok) << why;
  ftw::Analysis a(m);
  ftw::ProbabilityResult pr;
  ASSERT_EQ(a.probability(pr), ftw::Status::Ok);
  EXPECT_NEAR(pr.value, .1 * .8 * .7 + .9 * .2 * .7 + .9 * .8 * .3 + .1 * .2 * .3, 1e-15);
}
