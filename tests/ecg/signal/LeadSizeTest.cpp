// The typical size of the leads: what it measures, and that every real recording is a surface
// ECG by it while an EDF file with a wrong scale is not.
#include <gtest/gtest.h>

#include <filesystem>

#include "ecg/Helpers.h"
#include "formats/Readers.h"
#include "signal/LeadSize.h"

namespace qelecg {
namespace {

namespace fs = std::filesystem;

// Ten seconds at 500 Hz, a spike of `mv` on a flat line each second in every standard lead.
Recording Beats(double mv) {
    Recording rec;
    rec.sampleRate = 500;
    rec.sampleCount = 5000;
    for (int k = 0; k < kStandardLeads; ++k) {
        rec.leads[k].assign(rec.sampleCount, 0);
        for (std::size_t at = 200; at < rec.sampleCount; at += 500)
            rec.leads[k][at] = static_cast<std::int16_t>(mv * kUnitsPerMv);
    }
    return rec;
}

double TypicalOf(const Recording& rec) {
    const std::optional<double> mv = TypicalLeadMv(rec, ChooseWindow(rec, 0));
    EXPECT_TRUE(mv.has_value()) << rec.source;
    return mv.value_or(0);
}

TEST(LeadSize, IsTheMedianLeadsMedianSecondAndIgnoresArtefactsAndOneWildLead) {
    Recording rec = Beats(1.5);
    EXPECT_DOUBLE_EQ(TypicalOf(rec), 1.5);
    // An electrode artefact in three of a lead's seconds, a whole lead gone wild, a lead absent.
    for (std::size_t at : {300, 800, 1300}) rec.leads[II][at] = -30000;
    rec.leads[V2].assign(rec.sampleCount, 0);
    for (std::size_t at = 0; at < rec.sampleCount; at += 100) rec.leads[V2][at] = 25000;
    rec.leads[V6].clear();
    EXPECT_DOUBLE_EQ(TypicalOf(rec), 1.5);
    EXPECT_DOUBLE_EQ(TypicalOf(Beats(6.0)), 6.0);

    Recording none = Beats(1.0);
    for (auto& lead : none.leads) lead.clear();
    none.leads[kStandardLeads].assign(none.sampleCount, 1000);  // V3R: not a standard lead
    EXPECT_FALSE(TypicalLeadMv(none, ChooseWindow(none, 0)));
}

TEST(LeadSize, AShortRecordingIsMeasuredOverWhatItHolds) {
    Recording rec = Beats(2.0);
    for (auto& lead : rec.leads)
        if (!lead.empty()) lead.resize(300);
    rec.sampleCount = 300;
    EXPECT_DOUBLE_EQ(TypicalOf(rec), 2.0);
}

// Every recording of the project, and those beside it when they are there.
std::vector<fs::path> RealRecordings() {
    const fs::path shared = fs::path(QEL_SHARED_FORMATS_DIR).parent_path();
    std::vector<fs::path> files;
    for (const fs::path& dir :
         {test::EcgDir(), fs::path(QEL_FORMATS_DIR), test::EcgDir().parent_path() / "ludb",
          shared / "ecg", shared / "formats", shared / "ludb"}) {
        if (!fs::is_directory(dir)) continue;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string ext = e.path().extension().string();
#ifndef QELPRINT_TEST_WITH_DICOM
            if (ext == ".dcm") continue;
#endif
            if (ext == ".hea" || ext == ".dcm" || ext == ".scp" || ext == ".edf")
                files.push_back(e.path());
        }
    }
    return files;
}

TEST(LeadSize, NoRealRecordingIsBeyondASurfaceEcg) {
    const std::vector<fs::path> files = RealRecordings();
    ASSERT_GE(files.size(), 8u);
    for (const fs::path& file : files) {
        if (file.filename() == "contec-0000050.edf") continue;  // its header's scale is wrong
        const Recording rec = formats::ReadRecording(file.string(), {0, kReportSeconds});
        EXPECT_LT(TypicalOf(rec), kMostTypicalLeadMv) << file;
    }
}

TEST(LeadSize, TheEdfWithAWrongScaleIsBeyondItAndItsScpCopyIsNot) {
    const fs::path dir(QEL_SHARED_FORMATS_DIR);
    if (!fs::is_directory(dir))
        GTEST_SKIP() << "the real files of ../shared/data/formats are not beside the project";
    const double edf =
        TypicalOf(formats::ReadRecording((dir / "contec-0000050.edf").string(), {0, 10}));
    const double scp =
        TypicalOf(formats::ReadRecording((dir / "contec-0000050.scp").string(), {0, 10}));
    EXPECT_GT(edf, kMostTypicalLeadMv);
    EXPECT_LT(scp, kMostTypicalLeadMv);
    EXPECT_NEAR(edf / scp, 6.1, 0.3) << "the same recording in both files";
}

}  // namespace
}  // namespace qelecg
