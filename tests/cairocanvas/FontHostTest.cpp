// A host that initialised fontconfig itself before its first report: its own process, since
// fontconfig's current configuration is the process's.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <string>

#include "CairoTestPage.h"
#include "canvas/CairoCanvas.h"
#include "canvas/FontLibrary.h"

namespace qelprt::test {
namespace {

std::string MatchedFamily(FcConfig* config, const char* family) {
    cairo::FcPatternHandle pattern(FcNameParse(reinterpret_cast<const FcChar8*>(family)));
    FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    cairo::FcPatternHandle match(FcFontMatch(config, pattern.get(), &result));
    return FontFamilyName(match.get());
}

TEST(FontHost, AHostsConfigurationStaysCurrentAndGainsOnlyTheAliases) {
    ASSERT_TRUE(FcInit());
    FcConfig* const host = FcConfigGetCurrent();  // borrowed, as hosts commonly hold it
    const std::string monospace = MatchedFamily(host, "monospace");
    const std::string serif = MatchedFamily(host, "serif");
    ASSERT_NE(MatchedFamily(host, "SimHei"), "WenQuanYi Zen Hei");

    ImagePage page(10, 10);
    CairoCanvas canvas(page.cr(), kDpi);
    canvas.SetFontName("SimHei");
    EXPECT_EQ(canvas.FaceFamily(kGuo), "WenQuanYi Zen Hei");
    canvas.TextOut(0, 0, kGuo);

    EXPECT_EQ(FontLibrary::Shared()->Config(), host);
    EXPECT_EQ(FcConfigGetCurrent(), host);
    EXPECT_EQ(MatchedFamily(host, "monospace"), monospace);
    EXPECT_EQ(MatchedFamily(host, "serif"), serif);
    // The one change a host sees: the report's font names resolve as in the report.
    EXPECT_EQ(MatchedFamily(host, "SimHei"), "WenQuanYi Zen Hei");
    EXPECT_EQ(MatchedFamily(host, "SimSun"), "AR PL UMing CN");
}

}  // namespace
}  // namespace qelprt::test
