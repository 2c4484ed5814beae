// Every GBK text of the report against the Chinese it stands for, so a wrong byte in a literal
// shows here rather than on paper.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "canvas/Gbk.h"
#include "text/GbkLiterals.h"

namespace qelprt {
namespace {

TEST(GbkLiterals, DecodeToTheirChineseText) {
    // Each row pairs the bytes of a literal with the same text in UTF-8, blanks and colons
    // included. Those are what tell similar labels apart: kHeartRateLabel has two blanks between
    // its characters and kHeartRateLabelWide three, the compact labels end at the colon without a
    // blank, and kDiagnosisLabel ends in an ASCII colon where kDiagnosisLabelFullWidth has the
    // double-byte one. A changed label needs its row changed with it.
    const std::pair<std::string_view, const char*> literals[] = {
        {gbk::kOutpatientNumber, "门诊号"},
        {gbk::kFullWidthColon, "："},
        {gbk::kUnderOneYear, "< 1 岁"},
        {gbk::kYearsSuffix, " 岁"},
        {gbk::kFooterPrintTime, "打印时间:"},
        {gbk::kFooterPrintVersion, " 打印版本："},
        {gbk::kHei, "黑体"},
        {gbk::kSong, "宋体"},
        {gbk::kNone, "无"},
        {gbk::kTitleSuffix, " 心电图报告"},
        {gbk::kImpressionLabel, "临床印象:"},
        {gbk::kDiagnosisLabel, "诊断:"},
        {gbk::kDiagnosisLabelFullWidth, "诊断："},
        {gbk::kExamTimeLabel, "检查时间: "},
        {gbk::kInpatientLabel, "住院号: "},
        {gbk::kBedLabel, "床位号: "},
        {gbk::kDepartmentLabel, "科  室: "},
        {gbk::kNameLabel, "姓  名: "},
        {gbk::kSexLabel, "性  别: "},
        {gbk::kAgeLabel, "年  龄: "},
        {gbk::kHeartRateLabel, "心  率: "},
        {gbk::kHeartRateLabelWide, "心   率: "},
        {gbk::kPWaveLabel, "P波宽度: "},
        {gbk::kPRLabel, "P-R间期: "},
        {gbk::kQRSLabel, "QRS时间: "},
        {gbk::kQTLabel, "QT/QTc : "},
        {gbk::kAxesLabel, "P-R-T  : "},
        {gbk::kAmplitudeLabel, "SV1+RV5  : "},
        {gbk::kConfirmerLabel, "报告确认者: "},
        {gbk::kConfirmTimeLabel, "  确认时间: "},
        {gbk::kSaverLabel, "   保存者："},
        {gbk::kSaverLabelAscii, "   保存者: "},
        {gbk::kCompactInpatientLabel, "住院号:"},
        {gbk::kCompactBedLabel, "床位号:"},
        {gbk::kCompactDepartmentLabel, "科  室:"},
        {gbk::kCompactNameLabel, "姓  名:"},
        {gbk::kCompactSexLabel, "性  别:"},
        {gbk::kCompactAgeLabel, "年  龄:"},
        {gbk::kCompactHeartRateLabel, "心  率:"},
        {gbk::kCompactAxesLabel, "P-R-T :"},
        {gbk::kCompactQTLabel, "QT/QTc:"},
        {gbk::kCompactPRLabel, "P-R间期:"},
        {gbk::kCompactQRSLabel, "QRS时间:"},
    };
    // The GBK side is decoded rather than the UTF-8 side encoded, so a mismatch prints as readable
    // text. EXPECT_EQ carries on after a failure, so one run names each wrong literal.
    for (const auto& [bytes, utf8] : literals) EXPECT_EQ(GbkToUtf8(bytes), utf8);
}

}  // namespace
}  // namespace qelprt
