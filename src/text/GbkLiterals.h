// The report's own texts, as the GBK bytes it prints.
#pragma once

#include <string_view>

namespace qelprt::gbk {

inline constexpr std::string_view kOutpatientNumber = "\xC3\xC5\xD5\xEF\xBA\xC5";  // 门诊号
inline constexpr std::string_view kFullWidthColon = "\xA3\xBA";                    // ：
inline constexpr std::string_view kUnderOneYear = "< 1 \xCB\xEA";                  // < 1 岁
inline constexpr std::string_view kYearsSuffix = " \xCB\xEA";                      //  岁
inline constexpr std::string_view kFooterPrintTime = "\xB4\xF2\xD3\xA1\xCA\xB1\xBC\xE4:";  // 打印时间:
inline constexpr std::string_view kFooterPrintVersion =
    " \xB4\xF2\xD3\xA1\xB0\xE6\xB1\xBE\xA3\xBA";  //  打印版本：

}  // namespace qelprt::gbk
