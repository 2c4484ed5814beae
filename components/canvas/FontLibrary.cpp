#include "canvas/FontLibrary.h"

#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "qelprt/error.hpp"

namespace qelprt {

namespace fontdetail {
extern const char kFontAliasXml[];
}

namespace {

constexpr FcChar32 kChineseProbe = 0x9ED1;  // 黑
constexpr const char* kLanguage = "zh-cn";

void Parse(FcConfig* config, const std::string& xml, const char* what) {
    if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.c_str()),
                                        FcTrue))
        throw QelError(QELPRT_E_FONT, std::string("fontconfig cannot read ") + what);
}

// The best face for name, matched as Pango would ask for it.
cairo::FcPatternHandle MatchChinese(FcConfig* config, std::string_view name) {
    cairo::FcPatternHandle pattern(FcPatternCreate());
    if (!pattern) throw QelError(QELPRT_E_MEMORY, "out of memory matching a font");
    const std::string family(name);
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>(kLanguage));
    FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    cairo::FcPatternHandle match(FcFontMatch(config, pattern.get(), &result));
    return match;
}

bool HasChinese(const FcPattern* face) {
    FcCharSet* charset = nullptr;
    return face != nullptr && FcPatternGetCharSet(face, FC_CHARSET, 0, &charset) == FcResultMatch &&
           FcCharSetHasChar(charset, kChineseProbe);
}

}  // namespace

std::string FontFamilyName(const FcPattern* face) {
    if (face == nullptr) return {};
    FcChar8* first = nullptr;
    FcPatternGetString(face, FC_FAMILY, 0, &first);
    for (int i = 0;; ++i) {
        FcChar8* lang = nullptr;
        FcChar8* family = nullptr;
        if (FcPatternGetString(face, FC_FAMILYLANG, i, &lang) != FcResultMatch ||
            FcPatternGetString(face, FC_FAMILY, i, &family) != FcResultMatch)
            break;
        if (std::string_view(reinterpret_cast<const char*>(lang)) == "en")
            return reinterpret_cast<const char*>(family);
    }
    return first != nullptr ? reinterpret_cast<const char*>(first) : "";
}

std::shared_ptr<const FontLibrary> FontLibrary::Shared() {
    static const std::shared_ptr<const FontLibrary> library =
        std::make_shared<FontLibrary>(ProcessConfiguration{});
    return library;
}

FontLibrary::FontLibrary(ProcessConfiguration) : config_(FcConfigReference(nullptr)) {
    if (!config_) throw QelError(QELPRT_E_FONT, "fontconfig cannot load its configuration");
    // Once per process: a retry after a failed check must not add the rules a second time.
    static std::once_flag aliases;
    std::call_once(aliases, [this] {
        Parse(config_.get(), fontdetail::kFontAliasXml, "the canvas's font aliases");
    });
    RequireChinese();
}

FontLibrary::FontLibrary(std::string_view extraXml) : config_(FcInitLoadConfig()) {
    if (!config_) throw QelError(QELPRT_E_FONT, "fontconfig cannot load its configuration");
    // The aliases go in before the fonts are scanned, so that extraXml may also select fonts.
    Parse(config_.get(), fontdetail::kFontAliasXml, "the canvas's font aliases");
    if (!extraXml.empty()) Parse(config_.get(), std::string(extraXml), "the extra font settings");
    if (!FcConfigBuildFonts(config_.get()))
        throw QelError(QELPRT_E_FONT, "fontconfig cannot list the installed fonts");
    // No rescans: the configuration stays as it is while threads share it.
    FcConfigSetRescanInterval(config_.get(), 0);
    RequireChinese();
}

void FontLibrary::RequireChinese() const {
    for (const char* name : {"SimHei", "SimSun"}) {
        if (!HasChinese(MatchChinese(config_.get(), name).get()))
            throw QelError(QELPRT_E_FONT,
                           "no Chinese font is installed (fonts-wqy-zenhei, fonts-arphic-uming)");
    }
}

cairo::FontMapHandle FontLibrary::NewFontMap() const {
    cairo::FontMapHandle map(pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT));
    if (!map || !PANGO_IS_FC_FONT_MAP(map.get()))
        throw QelError(QELPRT_E_FONT, "Pango has no fontconfig font map");
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map.get()), config_.get());
    return map;
}

cairo::FontMapHandle FontLibrary::ThreadFontMap() const {
    const std::weak_ptr<const FontLibrary> self = weak_from_this();
    if (self.expired()) return NewFontMap();
    // When the thread ends, its map goes back to its library for the next new thread: a map
    // holds the faces and fontsets it has loaded, and short-lived drawing threads would
    // otherwise each load them again and leave some of it behind.
    struct Entry {
        Entry(std::weak_ptr<const FontLibrary> l, cairo::FontMapHandle m)
            : library(std::move(l)), map(std::move(m)) {}
        Entry(Entry&&) = default;
        Entry& operator=(Entry&&) = default;
        ~Entry() {
            if (auto owner = library.lock()) owner->PutBack(std::move(map));
        }
        std::weak_ptr<const FontLibrary> library;
        cairo::FontMapHandle map;
    };
    // Weak: a map must not keep its library alive, and a dead library's map is dropped.
    thread_local std::vector<Entry> maps;
    std::erase_if(maps, [](const Entry& entry) { return entry.library.expired(); });
    auto same = [&self](const Entry& entry) {
        return !entry.library.owner_before(self) && !self.owner_before(entry.library);
    };
    auto at = std::find_if(maps.begin(), maps.end(), same);
    if (at == maps.end()) at = maps.insert(maps.end(), Entry{self, TakeIdleOrNewMap()});
    return cairo::FontMapHandle(PANGO_FONT_MAP(g_object_ref(at->map.get())));
}

cairo::FontMapHandle FontLibrary::TakeIdleOrNewMap() const {
    {
        std::lock_guard<std::mutex> lock(idleMutex_);
        if (!idle_.empty()) {
            cairo::FontMapHandle map = std::move(idle_.back());
            idle_.pop_back();
            return map;
        }
    }
    return NewFontMap();
}

std::size_t FontLibrary::IdleFontMaps() const {
    std::lock_guard<std::mutex> lock(idleMutex_);
    return idle_.size();
}

void FontLibrary::PutBack(cairo::FontMapHandle map) const {
    // Only a map nothing else holds: one a canvas still refers to stays with that canvas.
    if (!map || G_OBJECT(map.get())->ref_count != 1) return;
    std::lock_guard<std::mutex> lock(idleMutex_);
    idle_.push_back(std::move(map));
}

std::string FontLibrary::ChineseFamily(std::string_view utf8Name) const {
    return FontFamilyName(MatchChinese(config_.get(), utf8Name).get());
}

}  // namespace qelprt
