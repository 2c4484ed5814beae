// Host records that break the host's promises where the library can see it, each printed as
// the whole six-page report on the trace model, then on every document model of the build. A
// case either renders, reading nothing beyond the buffers it was given (the suite runs under
// AddressSanitizer), or ends with the library's error and leaves no file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "reliability/ReportRun.h"

namespace qelprt::test {
namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Pages of "012345": 12x1 portrait, 6x2, 3x4 with three rhythm strips, 3x4 with one, 12x1
// landscape, average beats.
enum Page { k12x1 = 1, k6x2, k3x4Rhythm3, k3x4Rhythm1, k12x1Landscape, kBeats };

// Polylines of 100 points or more on each page: strips of samples and average beats.
using Strips = std::vector<std::size_t>;
const Strips kAllStrips = {12, 13, 15, 13, 12, 12};

Strips StripsOf(const Trace& trace) {
    Strips strips;
    for (std::size_t p = 1; p < trace.pages.size(); ++p)
        strips.push_back(trace.pages[p].LinesOfAtLeast(100));
    return strips;
}

bool HasText(const TracePage& page, const std::string& text) { return page.Count(text) > 0; }

// Every one of the texts is on the page.
void ExpectTexts(const TracePage& page, std::initializer_list<const char*> texts) {
    for (const char* text : texts) EXPECT_TRUE(HasText(page, text)) << text;
}

struct HostileCase {
    const char* name;
    std::function<void(FullRecord&)> change;
    std::int32_t code = QELPRT_OK;
    std::string messageHas;                        // errors: a part of the message
    std::function<void(const Trace&)> check = {};  // success: what the trace shows
};

void NullEveryText(FullRecord& r, bool keepAmplitudes, bool keepPageList) {
    TEcgRecord& e = r.records.ecg;
    const TestInfo info = r.records.info;
    r.records.info = TestInfo{};
    r.records.info.PRINT_MODEL = info.PRINT_MODEL;
    for (QelString* s : {&e.HeartRate, &e.Reserved048, &e.PRInterval, &e.QRSDuration, &e.QT, &e.QTc,
                         &e.PAxis, &e.QRSAxis, &e.TAxis, &e.Reserved088})
        *s = nullptr;
    if (!keepAmplitudes) e.SV1 = e.RV5 = nullptr;
    if (!keepPageList) e.PageList = nullptr;
    r.ClearTables();
    r.AddTable("", Texts{"", ""}, Rows{Texts{"", ""}});
}

void SetMarks(FullRecord& r, std::int32_t pOn, std::int32_t pOff, std::int32_t other) {
    TEcgRecord& e = r.records.ecg;
    e.POn = pOn, e.POff = pOff, e.QRSOn = e.QRSOff = e.TOff = other;
}

// The x of every mark on the beat page: the two-point lines after the first beat's trace.
std::vector<std::int64_t> MarkXs(const Trace& trace) {
    std::vector<std::int64_t> xs;
    const auto& lines = trace.pages[kBeats].lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].size() < 100) continue;
        for (std::size_t m = i + 1; m < lines.size() && m <= i + 5; ++m)
            xs.push_back(lines[m].front().first - lines[i].front().first);
        break;
    }
    return xs;
}

// The six-by-two page and the three-by-four page with one rhythm strip lose that strip.
void WithoutRhythmStrips(const Trace& t) {
    EXPECT_EQ(StripsOf(t), (Strips{12, 12, 15, 12, 12, 12}));
}

// No strip of samples on any page: the beat page alone keeps its twelve beats.
void OnlyTheBeats(const Trace& t) { EXPECT_EQ(StripsOf(t), (Strips{0, 0, 0, 0, 0, 12})); }

// The first average beat is not drawn; the other eleven are.
void FirstBeatLeftOut(const Trace& t) { EXPECT_EQ(t.pages[kBeats].LinesOfAtLeast(100), 11u); }

const HostileCase kCases[] = {
    {"AsTheHostPromises", [](FullRecord&) {}, QELPRT_OK, "",
     [](const Trace& t) { EXPECT_EQ(StripsOf(t), kAllStrips); }},

    // The rhythm lead: without a name there is no buffer to read and no strip to draw.
    {"RhythmLeadMinusOne", [](FullRecord& r) { r.records.ecg.RhythmLead = -1; }, QELPRT_OK, "",
     WithoutRhythmStrips},
    {"RhythmLead18", [](FullRecord& r) { r.records.ecg.RhythmLead = 18; }, QELPRT_OK, "",
     WithoutRhythmStrips},
    {"RhythmLead1000", [](FullRecord& r) { r.records.ecg.RhythmLead = 1000; }, QELPRT_OK, "",
     WithoutRhythmStrips},
    {"RhythmLead12IsNoneOnSixByTwoButV3ROnThreeByFour",
     [](FullRecord& r) { r.records.ecg.RhythmLead = 12; }, QELPRT_OK, "",
     [](const Trace& t) {
         EXPECT_EQ(StripsOf(t), (Strips{12, 12, 15, 13, 12, 12}));
         EXPECT_TRUE(HasText(t.pages[k3x4Rhythm1], "V3R"));
     }},

    // Average beats: only the eighteen named ones; each read for Length / 2 samples.
    {"ThirtyAverageBeats", [](FullRecord& r) { r.SetAverageBeats(30, 1200); }, QELPRT_OK, "",
     [](const Trace& t) {
         EXPECT_EQ(t.pages[kBeats].LinesOfAtLeast(601), 18u);
         EXPECT_TRUE(HasText(t.pages[kBeats], "V9"));
     }},
    {"AverageBeatOfLength0", [](FullRecord& r) { r.SetBeat(0, 0); }, QELPRT_OK, "",
     FirstBeatLeftOut},
    {"AverageBeatOfLength1", [](FullRecord& r) { r.SetBeat(0, 1); }, QELPRT_OK, "",
     FirstBeatLeftOut},
    {"AverageBeatOfLength3IsOneSample", [](FullRecord& r) { r.SetBeat(0, 3); }, QELPRT_OK, "",
     [](const Trace& t) {
         // The beat's MoveTo, its one sample and then the five marks.
         const auto& lines = t.pages[kBeats].lines;
         EXPECT_EQ(
             std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.size() == 2; }),
             12 * 5 + 1);
     }},
    {"AverageBeatOfLengthMinus2", [](FullRecord& r) { r.SetBeat(0, -2); }, QELPRT_OK, "",
     FirstBeatLeftOut},
    {"AverageBeatWithoutSamples",
     [](FullRecord& r) {
         const_cast<TLeadBuffer*>(r.records.ecg.AvgBeats)[0] = {nullptr, 1200};
     },
     QELPRT_OK, "", FirstBeatLeftOut},
    {"NoAverageBeats", [](FullRecord& r) { r.SetAverageBeats(0, 0); }, QELPRT_OK, "",
     [](const Trace& t) {
         EXPECT_EQ(t.pages[kBeats].LinesOfAtLeast(100), 0u);
         EXPECT_FALSE(HasText(t.pages[kBeats], "aVR"));
     }},

    // Measurement tables: every cell that is there is drawn, and nothing else is read.
    {"TableWithoutHeadings",
     [](FullRecord& r) {
         r.ClearTables();
         r.AddTable("T", Texts{}, Rows{Texts{"a1", "a2"}, Texts{"b1", "b2", "b3"}});
     },
     QELPRT_OK, "",
     [](const Trace& t) {
         ExpectTexts(t.pages[kBeats], {"T", "a1", "a2", "b1", "b2", "b3"});
     }},
    {"TableWithoutRows",
     [](FullRecord& r) {
         r.ClearTables();
         r.AddTable("T", Texts{"h1", "h2"}, Rows{});
     },
     QELPRT_OK, "",
     [](const Trace& t) {
         ExpectTexts(t.pages[kBeats], {"h1", "h2"});
     }},
    {"RowsLongerThanTheHeadings",
     [](FullRecord& r) {
         r.ClearTables();
         r.AddTable("T", Texts{"h1"}, Rows{Texts{"c1", "c2", "c3", "c4"}});
     },
     QELPRT_OK, "",
     [](const Trace& t) {
         ExpectTexts(t.pages[kBeats], {"h1", "c1", "c2", "c3", "c4"});
     }},
    {"NullTableEntry",
     [](FullRecord& r) {
         r.ClearTables();
         r.AddNullTable();
         r.AddTable("After", Texts{"h"}, Rows{Texts{"c"}});
     },
     QELPRT_OK, "", [](const Trace& t) { EXPECT_TRUE(HasText(t.pages[kBeats], "After")); }},
    {"NullColumns",
     [](FullRecord& r) {
         r.ClearTables();
         r.AddTable("T", std::nullopt, Rows{Texts{"c1", "c2"}});
     },
     QELPRT_OK, "", [](const Trace& t) { EXPECT_TRUE(HasText(t.pages[kBeats], "c2")); }},
    {"NullRows",
     [](FullRecord& r) {
         r.ClearTables();
         r.AddTable("T", Texts{"h1"}, std::nullopt);
         r.AddTable("Next", std::nullopt, std::nullopt);
     },
     QELPRT_OK, "",
     [](const Trace& t) {
         ExpectTexts(t.pages[kBeats], {"h1", "Next"});
     }},
    {"NullRowEntry",
     [](FullRecord& r) {
         r.ClearTables();
         r.AddTable("T", Texts{"h1"}, Rows{std::nullopt, Texts{"after"}});
     },
     QELPRT_OK, "", [](const Trace& t) { EXPECT_TRUE(HasText(t.pages[kBeats], "after")); }},
    {"ListsWithACountAndNoItems",
     [](FullRecord& r) {
         r.ClearTables();
         r.AddTable("T", Texts{"h1"}, Rows{Texts{"c1"}, Texts{"c2"}});
         r.AddTable("After", Texts{"h2"}, Rows{Texts{"c3"}});
         // Counts with nothing behind them, as a host filling the lists by hand may leave.
         static TStrings noColumns{1, nullptr};
         static TObjectList noRows{2, nullptr};
         auto* table = static_cast<TMeasureTable*>(r.records.ecg.MeasureTables->Items[0]);
         table->Columns = &noColumns;
         table->Rows = &noRows;
     },
     QELPRT_OK, "",
     [](const Trace& t) {
         ExpectTexts(t.pages[kBeats], {"T", "After", "h2", "c3"});
         EXPECT_FALSE(HasText(t.pages[kBeats], "c1"));
     }},
    {"NoTableList", [](FullRecord& r) { r.ClearTables(); }, QELPRT_OK, "",
     [](const Trace& t) { EXPECT_FALSE(HasText(t.pages[kBeats], "Measurements")); }},

    // Texts: null is empty; an empty amplitude leaves the header's sum of the two empty.
    {"EveryTextNull", [](FullRecord& r) { NullEveryText(r, false, false); }, QELPRT_OK, "",
     [](const Trace& t) {
         EXPECT_EQ(StripsOf(t), (Strips{12}));
         EXPECT_TRUE(HasText(t.pages[k12x1], "SV1+RV5  : "));
     }},
    {"EveryTextNullButTheAmplitudes", [](FullRecord& r) { NullEveryText(r, true, false); },
     QELPRT_OK, "",
     [](const Trace& t) {
         // No page list: PrintFormat 0, the portrait page alone.
         EXPECT_EQ(StripsOf(t), (Strips{12}));
     }},
    {"EveryTextNullButTheAmplitudesAndPages", [](FullRecord& r) { NullEveryText(r, true, true); },
     QELPRT_OK, "", [](const Trace& t) { EXPECT_EQ(StripsOf(t), kAllStrips); }},
    {"SV1Null", [](FullRecord& r) { r.records.ecg.SV1 = nullptr; }, QELPRT_OK, "",
     [](const Trace& t) { EXPECT_TRUE(HasText(t.pages[k12x1], "SV1+RV5  : ")); }},
    {"RV5Null", [](FullRecord& r) { r.records.ecg.RV5 = nullptr; }, QELPRT_OK, "",
     [](const Trace& t) { EXPECT_TRUE(HasText(t.pages[k12x1], "SV1+RV5  : ")); }},
    {"SV1NotANumber", [](FullRecord& r) { r.records.ecg.SV1 = r.records.Bytes("abc"); },
     QELPRT_E_DATA, "SV1 is not a decimal number: \"abc\""},
    {"SV1InGbkIsNotQuoted", [](FullRecord& r) { r.records.ecg.SV1 = r.records.Utf8("一点二"); },
     QELPRT_E_DATA, "SV1 is not a decimal number"},
    {"SV1BeyondLongDouble", [](FullRecord& r) { r.records.ecg.SV1 = r.records.Bytes("1e99999"); },
     QELPRT_E_DATA, "SV1 is not a decimal number: \"1e99999\""},
    // Values no page can be drawn from end the report, naming the field.
    {"PageListWithoutFormats",
     [](FullRecord& r) { r.records.ecg.PageList = r.records.Bytes("x9\xFF"); }, QELPRT_E_DATA,
     "PageList \"x9"},
    {"PageListOfANine", [](FullRecord& r) { r.records.ecg.PageList = r.records.Bytes("9"); },
     QELPRT_E_DATA, "PageList \"9\" names no page: it takes the digits 0 to 5"},
    {"PageListWithOtherCharactersAroundAFormat",
     [](FullRecord& r) { r.records.ecg.PageList = r.records.Bytes("x9 4"); }, QELPRT_OK, "",
     [](const Trace& t) { EXPECT_EQ(t.PageCount(), 1u); }},
    {"PrintFormatOutOfRange",
     [](FullRecord& r) {
         r.records.ecg.PageList = nullptr;
         r.records.ecg.PrintFormat = kMin;
     },
     QELPRT_E_DATA, "PrintFormat -2147483648 is no page format (0 to 5)"},
    {"PrintFormatSix",
     [](FullRecord& r) {
         r.records.ecg.PageList = nullptr;
         r.records.ecg.PrintFormat = 6;
     },
     QELPRT_E_DATA, "PrintFormat 6 is no page format"},
    {"SampleRate0", [](FullRecord& r) { r.records.ecg.SampleRate = 0; }, QELPRT_E_DATA,
     "SampleRate 0 is no number of samples a second"},
    {"SampleRateNegative", [](FullRecord& r) { r.records.ecg.SampleRate = -500; }, QELPRT_E_DATA,
     "SampleRate -500 is no number"},
    {"Gain0", [](FullRecord& r) { r.records.ecg.Gain = 0; }, QELPRT_E_DATA, "Gain 0 is no gain"},
    {"GainNegative", [](FullRecord& r) { r.records.ecg.Gain = -10; }, QELPRT_E_DATA,
     "Gain -10 is no gain"},
    {"GainMinimum", [](FullRecord& r) { r.records.ecg.Gain = kMin; }, QELPRT_E_DATA,
     "Gain -2147483648 is no gain"},
    {"Gain0OnTheBeatsAlone",
     [](FullRecord& r) {
         r.records.ecg.Gain = 0;
         r.records.ecg.PageList = r.records.Bytes("5");
     },
     QELPRT_OK, "", [](const Trace& t) { EXPECT_EQ(t.PageCount(), 1u); }},
    {"UnitsPerMv0", [](FullRecord& r) { r.records.ecg.UnitsPerMv = 0; }, QELPRT_E_DATA,
     "UnitsPerMv 0 is no number of sample units a millivolt"},
    {"UnitsPerMvNegative", [](FullRecord& r) { r.records.ecg.UnitsPerMv = -1000; }, QELPRT_E_DATA,
     "UnitsPerMv -1000 is no number"},

    // Any gain above 0 scales the drawing and nothing else; the note says what the host gave.
    {"Gain7", [](FullRecord& r) { r.records.ecg.Gain = 7; }, QELPRT_OK, "",
     [](const Trace& t) {
         EXPECT_TRUE(HasText(t.pages[k6x2], "25.0 mm/s 7.0 mm/mV"));
         EXPECT_EQ(StripsOf(t), kAllStrips);
     }},
    {"GainMaximum", [](FullRecord& r) { r.records.ecg.Gain = kMax; }, QELPRT_OK, "",
     [](const Trace& t) { EXPECT_EQ(StripsOf(t), kAllStrips); }},

    // Marks are 16-bit on the beat page: larger and negative ones wrap; the P wave width is
    // computed in 64 bits.
    {"MarksAbove65535", [](FullRecord& r) { SetMarks(r, 65536 + 100, 65536 + 150, 70000); },
     QELPRT_OK, "",
     [](const Trace& t) {
         EXPECT_TRUE(HasText(t.pages[k12x1], "P波宽度: 100 ms"));
         // 100 samples at 500 Hz and 25 mm/s are 5 mm, 59 pixels.
         const std::vector<std::int64_t> xs = MarkXs(t);
         ASSERT_EQ(xs.size(), 5u);
         EXPECT_EQ(xs[0], 59);
     }},
    {"MarksNegative", [](FullRecord& r) { SetMarks(r, -100, -50, -1); }, QELPRT_OK, "",
     [](const Trace& t) {
         EXPECT_TRUE(HasText(t.pages[k12x1], "P波宽度: 100 ms"));
         ASSERT_EQ(MarkXs(t).size(), 5u);
         // -100 wraps to 65436 samples: 2 m to the right of the beat.
         EXPECT_GT(MarkXs(t)[0], 30000);
     }},
    {"MarksAtTheInt32Ends", [](FullRecord& r) { SetMarks(r, kMin, kMax, kMax); }, QELPRT_OK, "",
     [](const Trace& t) { EXPECT_TRUE(HasText(t.pages[k12x1], "P波宽度: 8589934590 ms")); }},

    // Lead buffers that are not there are not read.
    {"NoLeadBuffers", [](FullRecord& r) { r.records.ecg.Leads = nullptr; }, QELPRT_OK, "",
     OnlyTheBeats},
    {"NullLeadEntryForLeadI",
     [](FullRecord& r) {
         r.SetLeadEntry(0, {nullptr, 10000});
     },
     QELPRT_OK, "",
     [](const Trace& t) {
         EXPECT_EQ(StripsOf(t), (Strips{11, 12, 14, 12, 11, 12}));
     }},
    {"EveryLeadOfLength0IsTheHostsPromise",
     [](FullRecord& r) {
         for (int k = 0; k < FullRecord::kLeads; ++k)
             r.SetLeadEntry(k, {r.records.ecg.Leads[k].Samples, 0});
     },
     QELPRT_OK, "", [](const Trace& t) { EXPECT_EQ(StripsOf(t), kAllStrips); }},

    // Lead buffers shorter than the window: where Length says so, the trace stops where the
    // samples stop.
    {"EveryLeadOneSampleShortOfTenSeconds",
     [](FullRecord& r) {
         for (int k = 0; k < FullRecord::kLeads; ++k) r.SetLeadLength(k, 4999);
     },
     QELPRT_OK, "",
     [](const Trace& t) {
         EXPECT_EQ(StripsOf(t), kAllStrips);
         // Ten-second strips: the MoveTo and 4999 samples.
         EXPECT_EQ(t.pages[k12x1Landscape].LinesOfAtLeast(5000), 12u);
         EXPECT_EQ(t.pages[k12x1Landscape].LinesOfAtLeast(5001), 0u);
     }},
    {"EveryLeadOfFiveSeconds",
     [](FullRecord& r) {
         for (int k = 0; k < FullRecord::kLeads; ++k) r.SetLeadLength(k, 2500);
     },
     QELPRT_OK, "",
     [](const Trace& t) {
         // Strips from 5 s on have no samples: the right column of the six-by-two page and
         // the two later columns of the three-by-four pages.
         EXPECT_EQ(StripsOf(t), (Strips{12, 7, 9, 7, 12, 12}));
         EXPECT_EQ(t.pages[k12x1].LinesOfAtLeast(2502), 0u);
     }},
    {"LeadOfOddLengthIsReadForWholeSamples",
     [](FullRecord& r) {
         r.SetLeadEntry(0, {r.records.ecg.Leads[0].Samples, 3});
     },
     QELPRT_OK, "",
     [](const Trace& t) {
         EXPECT_EQ(StripsOf(t), (Strips{11, 12, 14, 12, 11, 12}));
     }},
    {"LeadOfThreeSamplesWorkedOutByHand",
     [](FullRecord& r) {
         r.SetLead(0, {0, 1000, -1000});
     },
     QELPRT_OK, "",
     [](const Trace& t) {
         // Lead I, the first polyline after the grid on the portrait page, at 300 dpi
         // (11.811 px/mm), 500 samples a second, 10 mm/mV, 1000 units/mV. Its baseline lies
         // 175/24 mm = 86.122 px below the wave area's top pixel; the samples are 0.05 mm
         // (0.59 px) apart and 1 mV is 118.11 px. From the MoveTo point: (0, 0), then
         // (0.59, -118.11) and (1.18, +118.11) rounded from x .00 and y .122.
         const auto& lines = t.pages[k12x1].lines;
         const auto strip = std::find_if(lines.begin(), lines.end(), [](const auto& l) {
             return l.size() == 4 && l[1] == l[0];
         });
         ASSERT_NE(strip, lines.end());
         const auto [x0, y0] = strip->front();
         EXPECT_EQ((*strip)[2], std::make_pair(x0 + 1, y0 - 118));
         EXPECT_EQ((*strip)[3], std::make_pair(x0 + 1, y0 + 118));
         EXPECT_EQ(StripsOf(t), (Strips{11, 12, 14, 12, 11, 12}));
     }},

    // StartTime: outside the samples it is refused, naming the value.
    {"StartTimeMinusOne", [](FullRecord& r) { r.records.ecg.StartTime = -1.0f; }, QELPRT_E_DATA,
     "StartTime -1 s lies before the lead buffers' first sample"},
    {"StartTimeMinus1e30", [](FullRecord& r) { r.records.ecg.StartTime = -1e30f; }, QELPRT_E_DATA,
     "StartTime -1e+30 s"},
    {"StartTime1e30", [](FullRecord& r) { r.records.ecg.StartTime = 1e30f; }, QELPRT_E_DATA,
     "StartTime 1e+30 s lies past the last sample of every lead buffer"},
    {"StartTimeInfinite",
     [](FullRecord& r) { r.records.ecg.StartTime = std::numeric_limits<float>::infinity(); },
     QELPRT_E_DATA, "StartTime inf s is not a time"},
    {"StartTimeMinusInfinite",
     [](FullRecord& r) { r.records.ecg.StartTime = -std::numeric_limits<float>::infinity(); },
     QELPRT_E_DATA, "StartTime -inf s is not a time"},
    {"StartTimeNaN",
     [](FullRecord& r) { r.records.ecg.StartTime = std::numeric_limits<float>::quiet_NaN(); },
     QELPRT_E_DATA, "StartTime nan s is not a time"},
    {"StartTimeAtTheEnd", [](FullRecord& r) { r.records.ecg.StartTime = 10.0f; }, QELPRT_E_DATA,
     "StartTime 10 s lies past the last sample of every lead buffer (sample 5000 of 5000"},
    {"StartTimeOnTheLastSample", [](FullRecord& r) { r.records.ecg.StartTime = 9.998f; }, QELPRT_OK,
     "", OnlyTheBeats},
    {"StartTimeFarOutWithoutLengths",
     [](FullRecord& r) {
         for (int k = 0; k < FullRecord::kLeads; ++k)
             r.SetLeadEntry(k, {r.records.ecg.Leads[k].Samples, 0});
         r.records.ecg.StartTime = 1e30f;
     },
     QELPRT_E_DATA, "StartTime 1e+30 s lies past the last sample"},
    {"StartTimeWithinOneLongerLead",
     [](FullRecord& r) {
         for (int k = 1; k < FullRecord::kLeads; ++k) r.SetLeadLength(k, 2500);
         r.records.ecg.StartTime = 6.0f;
     },
     QELPRT_OK, "",
     [](const Trace& t) {
         // Lead I alone has samples from 6 s on: 7.6 s on the portrait page (4 s left), 4 s
         // of every ten-second strip, its 2.5 s strip at 0 s on the three-by-four pages.
         EXPECT_EQ(t.pages[k12x1].LinesOfAtLeast(100), 1u);
         EXPECT_EQ(t.pages[k12x1].LinesOfAtLeast(2001), 1u);
         EXPECT_EQ(t.pages[k12x1].LinesOfAtLeast(2002), 0u);
     }},
    {"AverageBeatOfOddLength", [](FullRecord& r) { r.SetBeat(0, 1201); }, QELPRT_OK, "",
     [](const Trace& t) { EXPECT_EQ(t.pages[kBeats].LinesOfAtLeast(601), 12u); }},
};

// The report on the trace model, then on every document model: the same code everywhere; on
// success a complete document, on failure the message and no file.
void ExpectOnEveryModel(FullRecord& record, const std::string& settings, std::int32_t code,
                        const std::string& messageHas,
                        const std::function<void(const Trace&)>& check,
                        std::optional<std::int32_t> leadCount = std::nullopt) {
    const Outcome trace = RunReport(record, kModelTrace, settings, leadCount);
    ASSERT_EQ(trace.code, code) << trace.message;
    if (code != QELPRT_OK) {
        EXPECT_NE(trace.message.find(messageHas), std::string::npos) << trace.message;
        EXPECT_TRUE(trace.files.empty());
    } else {
        ASSERT_EQ(trace.files.size(), 1u);
        EXPECT_EQ(trace.trace.lastOp, "Print");
        if (check) check(trace.trace);
    }

    for (int model : DocumentModels()) {
        SCOPED_TRACE("PRINT_MODEL " + std::to_string(model));
        const Outcome document = RunReport(record, model, settings, leadCount);
        ASSERT_EQ(document.code, code) << document.message;
        if (code != QELPRT_OK) {
            EXPECT_EQ(document.message, trace.message);
            EXPECT_TRUE(document.files.empty());
        } else {
            const std::size_t files = model == kModelPdf ? 1 : trace.trace.PageCount();
            EXPECT_EQ(document.files.size(), files);
            for (const std::string& content : document.contents) EXPECT_FALSE(content.empty());
        }
    }
}

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileRecords : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileRecords, RenderOrEndWithTheLibrarysError) {
    const HostileCase& c = GetParam();
    FullRecord record;
    c.change(record);
    ExpectOnEveryModel(record, {}, c.code, c.messageHas, c.check);
}

INSTANTIATE_TEST_SUITE_P(Table, HostileRecords, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The same records through QelPrintTaskOpt with the number of lead entries, which the library
// reads no entry beyond.
TEST_P(HostileRecords, RenderOrEndTheSameWithTheirLeadCount) {
    const HostileCase& c = GetParam();
    FullRecord record;
    c.change(record);
    const bool leads = record.records.ecg.Leads != nullptr;
    if (leads) record.KeepLeadEntries(FullRecord::kLeads);
    ExpectOnEveryModel(record, {}, c.code, c.messageHas, c.check, leads ? FullRecord::kLeads : 0);
}

// Leads arrays shorter than the eighteen lead indices, told by their count.
struct CountedCase {
    const char* name;
    std::int32_t entries;
    std::function<void(FullRecord&)> change;
    std::function<void(const Trace&)> check;
};

void PrintTo(const CountedCase& c, std::ostream* os) { *os << c.name; }

const CountedCase kCountedCases[] = {
    {"TwelveEntriesRhythmLeadII", 12, [](FullRecord&) {},
     [](const Trace& t) { EXPECT_EQ(StripsOf(t), kAllStrips); }},
    // 12 is no rhythm strip on the six-by-two page and V3R, which has no entry, on the
    // three-by-four page: its name without a trace.
    {"TwelveEntriesRhythmLead12", 12, [](FullRecord& r) { r.records.ecg.RhythmLead = 12; },
     [](const Trace& t) {
         EXPECT_EQ(StripsOf(t), (Strips{12, 12, 15, 12, 12, 12}));
         EXPECT_TRUE(HasText(t.pages[k3x4Rhythm1], "V3R"));
     }},
    {"SeventeenEntriesRhythmLeadV8", 17, [](FullRecord& r) { r.records.ecg.RhythmLead = 16; },
     [](const Trace& t) { EXPECT_EQ(StripsOf(t), kAllStrips); }},
    {"SeventeenEntriesRhythmLeadV9", 17, [](FullRecord& r) { r.records.ecg.RhythmLead = 17; },
     [](const Trace& t) {
         EXPECT_EQ(StripsOf(t), (Strips{12, 12, 15, 12, 12, 12}));
         EXPECT_TRUE(HasText(t.pages[k6x2], "V9"));
     }},
    {"FiveEntries", 5, [](FullRecord&) {},
     [](const Trace& t) {
         EXPECT_EQ(StripsOf(t), (Strips{5, 6, 6, 6, 5, 12}));
     }},
    {"NoEntries", 0, [](FullRecord&) {}, OnlyTheBeats},
    {"NoEntriesStartTimeFarOut", 0, [](FullRecord& r) { r.records.ecg.StartTime = 1e9f; }, nullptr},
    {"TwelveShortEntriesWithNulls", 12,
     [](FullRecord& r) {
         for (int k = 0; k < 12; ++k) r.SetLeadLength(k, 1000 + 300 * k);
         r.SetLeadEntry(3, {nullptr, 0});
         r.SetLeadEntry(7, {nullptr, 10000});
     },
     [](const Trace& t) {
         // Leads of 2 s and more fill 2.5 s strips from 0 s only; the portrait page keeps all
         // ten leads with samples, each cut to its own length.
         EXPECT_EQ(t.pages[k12x1].LinesOfAtLeast(100), 10u);
         EXPECT_EQ(t.pages[k12x1].LinesOfAtLeast(1000 + 300 * 11 + 2), 0u);
     }},
};

class CountedLeads : public ::testing::TestWithParam<CountedCase> {};

TEST_P(CountedLeads, ReadNoEntryPastTheCount) {
    const CountedCase& c = GetParam();
    FullRecord record;
    c.change(record);
    record.KeepLeadEntries(c.entries);
    const std::int32_t code = c.check ? QELPRT_OK : QELPRT_E_DATA;
    ExpectOnEveryModel(record, {}, code, c.check ? "" : "StartTime 1e+09 s lies past", c.check,
                       c.entries);
}

INSTANTIATE_TEST_SUITE_P(Table, CountedLeads, ::testing::ValuesIn(kCountedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The host's settings file is outside input too: a value it holds may distort the report but
// must neither end it nor stop it.
struct SettingsCase {
    const char* name;
    std::string settings;
    std::function<void(const Trace&)> check = {};
};

void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

const SettingsCase kSettings[] = {
    {"WaveLineWidth0", "[PRINTCFG]\nWaveLineWidth=0\n"},
    {"WaveLineWidthBeyondInt32", "[PRINTCFG]\nWaveLineWidth=2147483648\n"},
    {"WaveLineWidthNotANumber", "[PRINTCFG]\nWaveLineWidth=thick\n"},
    {"Page1DiffFarAboveThePage", "[ABOUTECG]\nPage1Diff=100000\n"},
    {"Page1DiffFarBelowThePage", "[ABOUTECG]\nPage1Diff=-100000\n"},
    {"IdNamingNoIdField", "[PRINTCFG]\nID=PATIENT_NAME\nIDNAME=No\n",
     [](const Trace& t) { EXPECT_TRUE(HasText(t.pages[k12x1], "No：")); }},
    {"IdLabelOfAThousandBytes", "[PRINTCFG]\nIDNAME=" + std::string(1000, 'L') + "\n"},
};

// Settings that once broke the report; they are now held within what a page can use:
//  - a negative WaveLineWidth reaches TraceCanvas::SetPenWidth, which ends the trace report
//    with QELPRT_E_INTERNAL while the document models draw it;
//  - a WaveLineWidth of 2147483647 makes Cairo stroke every trace with a pen two billion pixels
//    wide: minutes for one PDF or PNG report;
//  - Page1Diff at the ends of Int32 overflows H - 5 - d in DrawPortraitHeader (undefined; in
//    practice QELPRT_E_INTERNAL "MmToPixelsY: ... mm is beyond the pixel range").
const SettingsCase kFaultySettings[] = {
    {"WaveLineWidthNegative", "[PRINTCFG]\nWaveLineWidth=-1\n"},
    {"WaveLineWidthInt32Max", "[PRINTCFG]\nWaveLineWidth=2147483647\n"},
    {"Page1DiffInt32Min", "[ABOUTECG]\nPage1Diff=-2147483648\n"},
    {"Page1DiffInt32Max", "[ABOUTECG]\nPage1Diff=2147483647\n"},
};

class HostileSettings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(HostileSettings, RenderTheReport) {
    FullRecord record;
    ExpectOnEveryModel(record, GetParam().settings, QELPRT_OK, {}, GetParam().check);
}

INSTANTIATE_TEST_SUITE_P(Table, HostileSettings, ::testing::ValuesIn(kSettings),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Faulty, HostileSettings, ::testing::ValuesIn(kFaultySettings),
                         [](const auto& info) { return std::string(info.param.name); });

// A picture file of a kilobyte that declares 20000 x 5000 pixels in RLE8 and ends its stream
// at once: once accepted, it cost the host ~1.2 GB and ~11 s a PDF report for a picture
// printed 24 x 18 mm; the loader refuses more than 16 million pixels.
TEST(HostilePictures, ATinyFileOfAHundredMillionPixelsIsRefused) {
    std::string bmp = "BM";
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) bmp += static_cast<char>(v >> (8 * i) & 0xFF);
    };
    const std::uint32_t size = 14 + 40 + 4 + 2;
    put(size, 4), put(0, 4), put(14 + 40 + 4, 4);
    put(40, 4), put(20000, 4), put(5000, 4), put(1, 2), put(8, 2), put(1, 4), put(2, 4);
    put(2835, 4), put(2835, 4), put(1, 4), put(0, 4);
    put(0, 4);      // one palette entry
    put(0x100, 2);  // end of bitmap
    TempDir dir;
    FullRecord record;
    record.records.info.PICTURE_FILE = record.records.Bytes(dir.Write("p.bmp", bmp).string());
    ExpectOnEveryModel(record, {}, QELPRT_E_PICTURE, "the picture is too large", {});
}

TEST(HostileCalls, ArgumentsThatAreNoReportEndWithTheirCode) {
    FullRecord record;
    char message[256];
    EXPECT_EQ(QelPrintTaskEx(nullptr, record.records.info, message, sizeof message),
              QELPRT_E_ARGUMENT);
    EXPECT_STREQ(message, "no ECG record was given");
    for (std::int32_t model : {-1, 5, kMax}) {
        const Outcome outcome = RunReport(record, model);
        EXPECT_EQ(outcome.code, QELPRT_E_NO_MODEL) << model;
        EXPECT_NE(outcome.message.find("PRINT_MODEL " + std::to_string(model)), std::string::npos);
        EXPECT_TRUE(outcome.files.empty());
    }
    // A message buffer of one byte, or none at all, still gets the code.
    record.records.ecg.SV1 = record.records.Bytes("abc");
    char one[1] = {'x'};
    EXPECT_EQ(QelPrintTaskEx(&record.records.ecg, record.records.info, one, sizeof one),
              QELPRT_E_DATA);
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(QelPrintTaskEx(&record.records.ecg, record.records.info, nullptr, 0), QELPRT_E_DATA);
}

}  // namespace
}  // namespace qelprt::test
