/*
 * Checks the aECG reader on XML built in memory and on real files where these are present. Made
 * files start from twelve leads whose digits follow a formula, so a test changes one lead or one
 * attribute and works out the expected microvolts itself. From there the text goes either straight
 * to the parser, or through a temporary file to the reader chosen by content. The last test counts
 * the digits of the real files on its own, so that it does not depend on the parser it checks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>

#include "core/Errors.h"
#include "ecg/Helpers.h"
#include "ecg/formats/XmlBuilders.h"
#include "formats/Aecg.h"
#include "formats/Readers.h"
#include "support/TempDir.h"

namespace qelecg {
namespace {

namespace fs = std::filesystem;
using test::ThrowsInputErrorWith;
using test::xmlfiles::Aecg;
using test::xmlfiles::AecgLead;

// Sample i of lead k is (i * 13 + k) % 300 - 150, from -150 to 149. The k sets the leads apart, so
// a mix-up of leads shows. A line break follows every twentieth number, starting with the first,
// so the parser meets both kinds of white space.
std::string Digits(int n, int k) {
    std::string d;
    for (int i = 0; i < n; ++i)
        d += std::to_string((i * 13 + k) % 300 - 150) + (i % 20 ? " " : "\n");
    return d;
}

// A lead's place in this list is its k in Digits; the tests rely on that when they recompute a
// sample.
std::vector<AecgLead> TwelveLeads(int n) {
    std::vector<AecgLead> leads;
    int k = 0;
    for (const char* code :
         {"I", "II", "III", "AVR", "AVL", "AVF", "V1", "V2", "V3", "V4", "V5", "V6"})
        leads.push_back({std::string("MDC_ECG_LEAD_") + code, Digits(n, k++)});
    return leads;
}

// The right-sided and posterior leads have places after the twelve standard ones, here 13 and 17.
// A code that names no lead gives nullopt instead of an error.
TEST(Aecg, MapsMdcCodesOntoTheReportsLeads) {
    EXPECT_EQ(formats::LeadOfMdcCode("MDC_ECG_LEAD_I"), I);
    EXPECT_EQ(formats::LeadOfMdcCode("MDC_ECG_LEAD_AVR"), aVR);
    EXPECT_EQ(formats::LeadOfMdcCode("MDC_ECG_LEAD_V6"), V6);
    EXPECT_EQ(formats::LeadOfMdcCode("MDC_ECG_LEAD_V4R"), 13);
    EXPECT_EQ(formats::LeadOfMdcCode("MDC_ECG_LEAD_V9"), 17);
    EXPECT_EQ(formats::LeadOfMdcCode("MDC_ECG_LEAD_ES"), std::nullopt);
    EXPECT_EQ(formats::LeadOfMdcCode("TIME_ABSOLUTE"), std::nullopt);
}

TEST(Aecg, StoresEachLeadWithItsScaleAndOrigin) {
    std::vector<AecgLead> leads = TwelveLeads(1000);
    // Lead II is scaled in millivolts and lead III has an origin, while the others keep the
    // builder's scale, 2.5 µV in the expectations. 0.005 mV is 5 µV, so sample 5 of II is -84 * 5
    // = -420. Sample 7 of III is 100 - 57 * 2.5 = -42.5, which lround takes away from zero to -43.
    leads[1].scale = "<scale value=\"0.005\" unit=\"mV\"/>";
    leads[2].origin = "<origin value=\"100\" unit=\"uV\"/>";
    const Recording rec = formats::ParseAecg(Aecg(leads), "a.xml");
    EXPECT_EQ(rec.sampleRate, 500);
    EXPECT_EQ(rec.sampleCount, 1000u);
    const auto digit = [](int i, int k) { return (i * 13 + k) % 300 - 150; };
    EXPECT_EQ(rec.leads[I][21], std::lround(digit(21, 0) * 2.5));
    EXPECT_EQ(rec.leads[II][5], digit(5, 1) * 5);
    EXPECT_EQ(rec.leads[III][7], std::lround(100 + digit(7, 2) * 2.5));
    EXPECT_EQ(rec.leads[V6][999], std::lround(digit(999, 11) * 2.5));
    EXPECT_EQ(rec.examTime, "2002-11-22 09:10:00");
}

TEST(Aecg, IsFoundByContentBehindItsComments) {
    qelprt::test::TempDir dir;
    std::string text = Aecg(TwelveLeads(500));
    // The long comment moves the root element more than 1500 characters into the file, and the
    // name ends in .txt, so neither the first bytes nor the extension gives the format away.
    text.insert(text.find("<AnnotatedECG"), "<!-- " + std::string(1500, 'c') + " -->\n");
    const auto path = dir.Write("ecg.txt", text);
    const formats::RecordingReader* reader = formats::ReaderOf(path);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->format, "HL7 aECG");
    EXPECT_EQ(formats::ReadRecording(path.string()).leads[aVF].size(), 500u);
}

TEST(Aecg, PassesOnTheSubject) {
    const std::string subject =
        "<componentOf><timepointEvent><componentOf><subjectAssignment><subject><trialSubject>"
        "<id root=\"1.2\" extension=\"SBJ-123\"/><subjectDemographicPerson><name>Clark</name>"
        "<administrativeGenderCode code=\"M\"/><birthTime value=\"19530508\"/>"
        "</subjectDemographicPerson></trialSubject></subject></subjectAssignment></componentOf>"
        "</timepointEvent></componentOf>";
    // The subject is spliced into a file of otherwise plain leads. Its values are converted on the
    // way: the birth time 19530508 gets dashes, and the gender code M becomes a two-byte text.
    const Recording rec = formats::ParseAecg(Aecg(TwelveLeads(50), subject), "a.xml");
    EXPECT_EQ(rec.patient.at("TREAD_ID"), "SBJ-123");
    EXPECT_EQ(rec.patient.at("PATIENT_NAME"), "Clark");
    EXPECT_EQ(rec.patient.at("SEX"), "\xC4\xD0");
    EXPECT_EQ(rec.patient.at("BIRTHDAY"), "1953-05-08");
}

TEST(Aecg, RefusesWhatItCannotUseNamingIt) {
    // Applies one change to fresh leads and builds the file, so no case sees another's change.
    auto with = [](auto change) {
        std::vector<AecgLead> leads = TwelveLeads(100);
        change(leads);
        return Aecg(leads);
    };
    // Kept whole so that one case can cut 40 characters off its end and leave elements unclosed.
    // An increment of 0.0021 s would be about 476.19 samples a second, hence its refusal.
    const std::string whole = Aecg(TwelveLeads(100));
    const std::pair<std::string, const char*> cases[] = {
        {with([](auto& l) { l[3].digits = Digits(90, 3); }),
         "MDC_ECG_LEAD_AVR: 90 samples where the leads before have 100"},
        {with([](auto& l) { l[0].scale = "<scale value=\"0\" unit=\"uV\"/>"; }),
         "MDC_ECG_LEAD_I: the scale is 0"},
        {with([](auto& l) { l[0].scale = "<scale value=\"1\" unit=\"furlong\"/>"; }),
         "the scale is not a voltage"},
        {with([](auto& l) { l[0].digits = "1 2 x3 4"; }),
         "digits hold \"x3 4\", not a whole number"},
        {Aecg(TwelveLeads(10), "", "0"), "increment"},
        {Aecg(TwelveLeads(10), "", "0.0021"), "not a whole sample rate"},
        {whole.substr(0, whole.size() - 40), "a.xml: not well-formed XML"},
        {"<AnnotatedECG xmlns=\"urn:hl7-org:v3\"/>", "no series of code RHYTHM"},
    };
    for (const auto& [file, message] : cases)
        EXPECT_TRUE(ThrowsInputErrorWith([&] { formats::ParseAecg(file, "a.xml"); }, message))
            << message;
}

// The samples of ../shared/data/formats/aecg against what each file states of itself.
TEST(Aecg, SamplesHoldWhatTheyState) {
    const fs::path dir = fs::path(QEL_SHARED_FORMATS_DIR) / "aecg";
    if (!fs::is_directory(dir))
        GTEST_SKIP() << "the real files of ../shared/data/formats are not beside the project "
                        "(looked in "
                     << dir << ")";
    for (const char* name : {"Example_aECG.xml", "subject1_0.xml"}) {
        const fs::path file = dir / name;
        SCOPED_TRACE(file.string());
        const std::string text = test::ReadFile(file.string());
        const Recording rec = formats::ReadRecording(file.string());
        EXPECT_EQ(rec.format, "HL7 aECG");
        EXPECT_EQ(rec.sampleRate, 500);  // increment 0.002 s
        // The first lead's digits of the rhythm series, counted here apart from the reader.
        const std::size_t from = text.find("<digits>", text.find("code=\"RHYTHM\""));
        // The 8 is the length of the opening tag, which is skipped.
        const std::string digits = text.substr(from + 8, text.find("</digits>", from) - from - 8);
        std::istringstream in(digits);
        std::size_t count = 0;
        int first = 0;
        // Reading stops at the first text that is no number, here the end of the digits; count is
        // then the number of samples and first the opening one.
        for (int v; in >> v; ++count)
            if (count == 0) first = v;
        EXPECT_EQ(rec.sampleCount, count);
        EXPECT_EQ(rec.leads[I][0], std::lround(first * 2.5));
        for (int lead = 0; lead < kStandardLeads; ++lead)
            EXPECT_EQ(rec.leads[lead].size(), count) << kLeadNames[lead];
        const auto [lo, hi] = std::minmax_element(rec.leads[II].begin(), rec.leads[II].end());
        // A swing of lead II between 300 and 6000 µV is a broad check of the scale: one wrong by a
        // factor of 1000 would fall outside.
        EXPECT_GT(*hi - *lo, 300);
        EXPECT_LT(*hi - *lo, 6000);
    }
    EXPECT_EQ(formats::ReadRecording((dir / "Example_aECG.xml").string()).patient.at("SEX"),
              "\xC4\xD0");
}

}  // namespace
}  // namespace qelecg
