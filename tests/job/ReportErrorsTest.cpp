/*
 * These tests make reports fail at different points and check what the caller is left with.
 * RunPrintTask builds a job, which takes a reference to the caller's texts, creates a model
 * through the services and draws the pages; an error on the way must reach the caller as thrown.
 * Whatever happens, the model is released and the reference counts return to their earlier values.
 * The call log shows how far the report got, and the counts are taken before and after each run to
 * find a leaked or doubled release.
 */
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

#include "job/TQelPrtDllClass.h"
#include "qelprt/error.hpp"
#include "support/HostRecords.h"
#include "support/JobServices.h"
#include "support/TempDir.h"

namespace qelprt {
namespace {

using test::CallLog;

class ReportErrors : public ::testing::Test {
protected:
    ReportErrors() {
        records.ecg.PageList = records.Bytes("012345");
        records.info.PATIENT_NAME = records.Utf8("张三");
        records.info.BIRTHDAY = records.Utf8("1960-05-01");
        records.info.EXAM_TIME = records.Utf8("2026-12-22 09:30");
        // An age that differs from the calculated one makes the job's replacement of this text
        // visible.
        records.info.AGE = records.Utf8("99 岁");
        records.info.Unused180 = records.Utf8("never read");
    }

    // The reference counts of the caller's texts.
    std::array<int32_t, 5> Counts() const {
        // The tests use these positions: 0 is PATIENT_NAME, 3 is AGE and 4 is Unused180.
        const TestInfo& i = records.info;
        return {QelStrRefCount(i.PATIENT_NAME), QelStrRefCount(i.BIRTHDAY),
                QelStrRefCount(i.EXAM_TIME), QelStrRefCount(i.AGE), QelStrRefCount(i.Unused180)};
    }

    test::ScopedEnv noSettings_{"QELPRT_CONFIG_DIR", "/nonexistent-qelprt-config"};
    test::HostRecords records;
    CallLog log;
};

TEST_F(ReportErrors, APageThatThrowsEndsTheReportAndReleasesTheModel) {
    auto before = Counts();
    // The pointer is kept as well as the count, to show that the host's record still refers to its
    // own text after the job replaced its copy.
    QelString age = records.info.AGE;
    // The 2 makes page 2 throw.
    EXPECT_THROW(RunPrintTask(&records.ecg, records.info, test::RecordingServices(log, 2)),
                 std::runtime_error);
    // Pages 0 and 1 were drawn; nothing after the failing page, no EndDoc, no Print.
    ASSERT_GE(log.calls.size(), 2u);
    EXPECT_EQ(log.calls.back(), "released");
    // Page 2 sets its footer before NewPage, so NewPage is the last call before the failing page,
    // and the release follows it directly.
    EXPECT_EQ(log.calls[log.calls.size() - 2], "NewPage");
    EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(), "EndDoc"), 0);
    EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(), "Print"), 0);
    EXPECT_EQ(Counts(), before);
    EXPECT_EQ(records.info.AGE, age);
}

TEST_F(ReportErrors, AModelCallThatThrowsReachesTheCaller) {
    auto before = Counts();
    ReportServices services = test::RecordingServices(log);
    // The original factory is copied first, because the lambda that calls it takes its place in
    // services.
    auto create = services.CreateModel;
    services.CreateModel = [create](std::int32_t reserved, std::int32_t kind) {
        auto model = create(reserved, kind);
        // The hook runs with the name of each model call before it is carried out, so the error
        // arises inside EndDoc, after the pages are drawn.
        static_cast<test::RecordingModel&>(*model).before = [](const std::string& call) {
            if (call == "EndDoc") throw QelError(QELPRT_E_OUTPUT, "disk full");
        };
        return model;
    };
    try {
        RunPrintTask(&records.ecg, records.info, services);
        // Reached only if nothing was thrown; without it a missing error would pass unnoticed.
        FAIL() << "no error";
    } catch (const QelError& e) {
        EXPECT_EQ(e.code(), QELPRT_E_OUTPUT);
        EXPECT_STREQ(e.what(), "disk full");
    }
    EXPECT_EQ(log.calls.back(), "released");
    EXPECT_EQ(Counts(), before);
}

TEST_F(ReportErrors, NoModelForThePrintModelNumberIsAClearError) {
    ReportServices services = test::RecordingServices(log);
    services.CreateModel = [](std::int32_t, std::int32_t) { return nullptr; };
    records.info.PRINT_MODEL = 42;
    try {
        RunPrintTask(&records.ecg, records.info, services);
        FAIL() << "no error";
    } catch (const QelError& e) {
        EXPECT_EQ(e.code(), QELPRT_E_NO_MODEL);
        // The number must be in the message, so that the host's user can see which setting has no
        // model.
        EXPECT_NE(std::string(e.what()).find("PRINT_MODEL 42"), std::string::npos);
    }
}

TEST_F(ReportErrors, NoEcgRecordIsAnArgumentError) {
    try {
        RunPrintTask(nullptr, records.info, test::RecordingServices(log));
        FAIL() << "no error";
    } catch (const QelError& e) {
        EXPECT_EQ(e.code(), QELPRT_E_ARGUMENT);
    }
    // The null record is refused before a model is created, so the log stays empty.
    EXPECT_TRUE(log.calls.empty());
}

TEST_F(ReportErrors, TheJobsModelFieldIsClearedOnEveryPathOut) {
    {
        TQelPrtDllClass job(&records.ecg, records.info, test::RecordingServices(log));
        job.Execute();
        EXPECT_EQ(job.Model, nullptr);
    }
    // Here the first page, page 0, throws. The field must not keep pointing to a model that has
    // been released.
    TQelPrtDllClass failing(&records.ecg, records.info, test::RecordingServices(log, 0));
    EXPECT_THROW(failing.Execute(), std::runtime_error);
    EXPECT_EQ(failing.Model, nullptr);
}

TEST_F(ReportErrors, TheJobSharesTheCallersTextsAndReleasesThem) {
    auto before = Counts();
    {
        TQelPrtDllClass job(&records.ecg, records.info, test::RecordingServices(log));
        // Shared, not copied: the same buffers, one reference more each.
        EXPECT_EQ(job.Info.PATIENT_NAME, records.info.PATIENT_NAME);
        // The job holds one reference for every text in its copy, even for a field the report
        // makes no use of.
        EXPECT_EQ(QelStrRefCount(records.info.PATIENT_NAME), before[0] + 1);
        EXPECT_EQ(QelStrRefCount(records.info.Unused180), before[4] + 1);
        // AGE was replaced in the job's copy only.
        EXPECT_NE(job.Info.AGE, records.info.AGE);
        // The job has already given back its reference to the host's AGE when it put its own text
        // there, so this count is unchanged while the job still lives.
        EXPECT_EQ(QelStrRefCount(records.info.AGE), before[3]);
    }
    EXPECT_EQ(Counts(), before);
}

}  // namespace
}  // namespace qelprt
