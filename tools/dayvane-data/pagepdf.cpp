#include "pagepdf.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

namespace {

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

void setColour(cairo_t* cr, const PageColour& c) {
    cairo_set_source_rgb(cr, c.red, c.green, c.blue);
}

void drawBox(cairo_t* cr, const PageBox& box) {
    const PageRect& r = box.rect;
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    if (box.filled) {
        setColour(cr, box.fill);
        cairo_fill_preserve(cr);
    }
    if (box.lineWidth > 0) {
        setColour(cr, box.line);
        cairo_set_line_width(cr, box.lineWidth);
        cairo_stroke(cr);
    } else {
        cairo_new_path(cr);
    }
}

void drawText(cairo_t* cr, const CalendarPage& page, const PageText& text) {
    cairo_save(cr);
    if (text.clip >= 0 && static_cast<size_t>(text.clip) < page.clips.size()) {
        const PageRect& c = page.clips[static_cast<size_t>(text.clip)];
        cairo_rectangle(cr, c.x, c.y, c.width, c.height);
        cairo_clip(cr);
    }
    cairo_select_font_face(cr, PageFontFamily, CAIRO_FONT_SLANT_NORMAL,
                           text.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, text.size);
    double x = text.x;
    if (text.align != TextAlign::Left) {
        cairo_text_extents_t extents;
        cairo_text_extents(cr, text.text.c_str(), &extents);
        x -= text.align == TextAlign::Centre ? extents.x_advance / 2 : extents.x_advance;
    }
    setColour(cr, text.colour);
    cairo_move_to(cr, x, text.y);
    cairo_show_text(cr, text.text.c_str());
    cairo_restore(cr);
}

}  // namespace

bool pageFontInstalled() {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(PageFontFamily));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* family = nullptr;
    const bool found = match != nullptr &&
                       FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
                       std::string(reinterpret_cast<const char*>(family)) == PageFontFamily;
    if (match != nullptr) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return found;
}

std::string pdfOf(const CalendarPage& page, std::string& error) {
    std::string bytes;
    cairo_surface_t* surface =
        cairo_pdf_surface_create_for_stream(appendBytes, &bytes, page.width, page.height);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, page.title.c_str());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "dayvane-data");
    cairo_t* cr = cairo_create(surface);
    for (const PageBox& box : page.boxes) drawBox(cr, box);
    for (const PageText& text : page.texts) drawText(cr, page, text);
    cairo_show_page(cr);
    const cairo_status_t drawn = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const cairo_status_t finished = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    // One page a run: the font caches go with it (and a leak check sees none).
    cairo_debug_reset_static_data();
    FcFini();
    const cairo_status_t status = drawn != CAIRO_STATUS_SUCCESS ? drawn : finished;
    if (status != CAIRO_STATUS_SUCCESS) {
        error = cairo_status_to_string(status);
        return {};
    }
    return bytes;
}
