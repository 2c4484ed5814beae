/*
 * Exercises the lead derivation at two levels. Each formula first runs alone on one fixed pair of
 * four-sample leads, small enough that its expected result can be worked by hand. CompleteLeads
 * then gets recordings that hold different sets of leads, and the warnings it leaves in the
 * recording are compared as a whole. A last test joins the two: what CompleteLeads stores must
 * equal what the formulas return for the same inputs.
 */
#include <gtest/gtest.h>

#include "signal/DerivedLeads.h"

namespace qelecg {
namespace {

using Samples = std::vector<std::int16_t>;
using Derivation = Samples (*)(std::span<const std::int16_t>, std::span<const std::int16_t>);

struct Formula {
    const char* name;
    Derivation derive;
    // Of the first lead {100, -300, 7, 32000} and the second {50, 200, -8, -32000}: I and II, or
    // for the last two II and III, and I and III. Halves round away from zero.
    Samples expected;
};

class LimbLeadFormulas : public ::testing::TestWithParam<Formula> {};

TEST_P(LimbLeadFormulas, FollowEinthovenAndGoldbergerRoundedAndClipped) {
    // The third pair brings out the rounding: aVR gives -(7 - 8)/2 = 0.5, stored as 1, and aVF
    // gives -8 - 3.5 = -11.5, stored as -12. The fourth leaves the 16-bit range: III is -64000,
    // clipped to -32768.
    const Samples i = {100, -300, 7, 32000}, ii = {50, 200, -8, -32000};
    EXPECT_EQ(GetParam().derive(i, ii), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Signal, LimbLeadFormulas,
    ::testing::Values(Formula{"III", signal::LeadIII, {-50, 500, -15, -32768}},  // II - I
                      Formula{"aVR", signal::LeadAvr, {-75, 50, 1, 0}},          // -(I + II)/2
                      Formula{"aVL", signal::LeadAvl, {75, -400, 11, 32767}},    // I - II/2
                      Formula{"aVF", signal::LeadAvf, {0, 350, -12, -32768}},    // II - I/2
                      Formula{"IFromIIandIII", signal::LeadIFromIiAndIii, {50, -500, 15, 32767}},
                      Formula{"IIFromIandIII", signal::LeadIiFromIAndIii, {150, -100, -1, 0}}),
    [](const auto& info) { return info.param.name; });

// Lead index k holds 10(k + 1) and -k, so no two leads are alike and a formula fed the wrong lead
// shows up. sampleCount must stay equal to the two samples given here.
Recording WithLeads(std::initializer_list<int> leads) {
    Recording rec;
    rec.source = "r";
    rec.sampleCount = 2;
    for (int k : leads)
        rec.leads[k] = {static_cast<std::int16_t>(10 * (k + 1)), static_cast<std::int16_t>(-k)};
    return rec;
}

// The warnings are the complete expected list; an empty one means that CompleteLeads must stay
// silent.
struct Completion {
    const char* name;
    std::vector<int> recorded;
    std::vector<std::string> warnings;
};

class CompletedLeads : public ::testing::TestWithParam<Completion> {};

TEST_P(CompletedLeads, DeriveWhatTheyCanAndNameTheRest) {
    Recording rec;
    rec.source = "r";
    for (int k : GetParam().recorded)
        rec.leads[k] = {static_cast<std::int16_t>(10 * (k + 1)), static_cast<std::int16_t>(-k)};
    signal::CompleteLeads(rec);
    EXPECT_EQ(rec.warnings, GetParam().warnings);
}

// Two limb leads are enough to derive the other four, while one alone derives none, so OnlyI names
// the other five as lacking. Chest leads are never derived from limb leads.
INSTANTIATE_TEST_SUITE_P(
    Signal, CompletedLeads,
    ::testing::Values(Completion{"EightLeadsOfACart",
                                 {I, II, V1, V2, V3, V4, V5, V6},
                                 {"r: leads III, aVR, aVL and aVF are derived from I and II"}},
                      Completion{
                          "AllTwelve", {I, II, III, aVR, aVL, aVF, V1, V2, V3, V4, V5, V6}, {}},
                      Completion{"LimbLeadsOnly",
                                 {I, II, III, aVR, aVL, aVF},
                                 {"r: the recording lacks leads V1, V2, V3, V4, V5 and V6, printed "
                                  "as absent (no trace)"}},
                      Completion{"IIAndIII",
                                 {II, III, V1, V2, V3, V4, V5, V6},
                                 {"r: leads I, aVR, aVL and aVF are derived from II and III"}},
                      Completion{"OnlyI",
                                 {I, V1, V2, V3, V4, V5, V6},
                                 {"r: the recording lacks leads II, III, aVR, aVL and aVF, printed "
                                  "as absent (no trace)"}}),
    [](const auto& info) { return info.param.name; });

TEST(CompletedLeads, DerivedSamplesAreThoseOfTheFormulas) {
    Recording rec = WithLeads({I, II, V1, V2, V3, V4, V5, V6});
    // Copied before CompleteLeads runs, so that the last check can tell whether a recorded lead
    // was altered.
    const Samples i = rec.leads[I], ii = rec.leads[II];
    signal::CompleteLeads(rec);
    EXPECT_EQ(rec.leads[III], signal::LeadIII(i, ii));
    EXPECT_EQ(rec.leads[aVR], signal::LeadAvr(i, ii));
    EXPECT_EQ(rec.leads[aVL], signal::LeadAvl(i, ii));
    EXPECT_EQ(rec.leads[aVF], signal::LeadAvf(i, ii));
    EXPECT_EQ(rec.leads[I], i);
}

}  // namespace
}  // namespace qelecg
