// Host records for tests, built with the host run-time and released with the fixture.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "qelprt/host/ECGClass.h"
#include "qelprt/host/Sys_GlobalStruct.h"
#include "qelprt/hostrt.h"

namespace qelprt::test {

class HostRecords {
public:
    // A record pages can be drawn from: 500 samples a second, 1000 units a millivolt, 10 mm/mV.
    HostRecords() : info{}, ecg{} {
        ecg.SampleRate = 500;
        ecg.UnitsPerMv = 1000;
        ecg.Gain = 10;
    }
    ~HostRecords() {
        for (QelString s : owned_) QelStrRelease(s);
    }
    HostRecords(const HostRecords&) = delete;
    HostRecords& operator=(const HostRecords&) = delete;

    // A new text from UTF-8, owned by the fixture.
    QelString Utf8(const char* utf8) { return Own(QelStrFromUtf8(utf8)); }
    // A new text from raw bytes, owned by the fixture.
    QelString Bytes(std::string_view bytes) {
        return Own(QelStrNew(bytes.data(), static_cast<int32_t>(bytes.size())));
    }

    // The pages (PageList digits) of a report with the SV1 and RV5 texts the header prints.
    void ReportPages(std::string_view pages) {
        ecg.PageList = Bytes(pages);
        ecg.SV1 = Bytes("0.85");
        ecg.RV5 = Bytes("1.62");
    }

    TestInfo info;
    TEcgRecord ecg;

private:
    QelString Own(QelString s) {
        if (s != nullptr) owned_.push_back(s);
        return s;
    }
    std::vector<QelString> owned_;
};

}  // namespace qelprt::test
