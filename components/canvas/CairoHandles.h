// Owning handles for the Cairo, Pango, GObject and fontconfig objects of the canvas: each frees
// its object with the library's own release function.
#pragma once

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <memory>

namespace qelprt::cairo {

template <auto Release>
struct Releaser {
    template <typename T>
    void operator()(T* object) const noexcept {
        Release(object);
    }
};

template <typename T, auto Release>
using Handle = std::unique_ptr<T, Releaser<Release>>;

using ContextHandle = Handle<cairo_t, cairo_destroy>;
using SurfaceHandle = Handle<cairo_surface_t, cairo_surface_destroy>;
using PatternHandle = Handle<cairo_pattern_t, cairo_pattern_destroy>;
using PathHandle = Handle<cairo_path_t, cairo_path_destroy>;
using FontOptionsHandle = Handle<cairo_font_options_t, cairo_font_options_destroy>;

// g_object_unref takes a gpointer; the handle keeps the real type.
template <typename T>
using GObjectHandle = Handle<T, g_object_unref>;
using FontMapHandle = GObjectHandle<PangoFontMap>;
using PangoContextHandle = GObjectHandle<PangoContext>;
using LayoutHandle = GObjectHandle<PangoLayout>;
using FontDescriptionHandle = Handle<PangoFontDescription, pango_font_description_free>;
using AttrListHandle = Handle<PangoAttrList, pango_attr_list_unref>;

using FcConfigHandle = Handle<FcConfig, FcConfigDestroy>;
using FcPatternHandle = Handle<FcPattern, FcPatternDestroy>;

// A new reference to a cairo context, released with the handle.
inline ContextHandle ReferenceContext(cairo_t* cr) { return ContextHandle(cairo_reference(cr)); }

}  // namespace qelprt::cairo
