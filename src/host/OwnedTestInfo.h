// A TestInfo that owns one reference on each of its texts: copies share the callers' buffers and
// release them when they go.
#pragma once

#include <string_view>

#include "qelprt/host/Sys_GlobalStruct.h"

namespace qelprt {

class OwnedTestInfo : public TestInfo {
public:
    OwnedTestInfo();
    explicit OwnedTestInfo(const TestInfo& from);
    OwnedTestInfo(const OwnedTestInfo& from) : OwnedTestInfo(static_cast<const TestInfo&>(from)) {}
    OwnedTestInfo& operator=(const OwnedTestInfo&) = delete;
    ~OwnedTestInfo();

    // Takes references on the texts of `from` and releases those held before.
    void Assign(const TestInfo& from);

    // Makes the field refer to a new text holding these bytes (empty: null) and releases the
    // text it referred to.
    void SetText(QelString TestInfo::*field, std::string_view gbk);
};

}  // namespace qelprt
