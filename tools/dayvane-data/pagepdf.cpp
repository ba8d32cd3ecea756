/*
 * Turns a laid-out calendar page into the bytes of a one-page PDF, and tells beforehand whether
 * that can be done and in the right font. Every call to cairo or fontconfig goes through one table
 * of function pointers, fetched at the start of each public function and passed down to the
 * drawing helpers. The page's boxes are drawn first and its texts over them, while cairo streams
 * the PDF into a string. Drawing errors are not checked call by call: cairo remembers them, and
 * they are read once at the end.
 */
#include "pagepdf.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include "sharedlibrary.h"

namespace {

// cairo (and fontconfig under it) is loaded when a page is first drawn: the
// other commands do without it and the libraries it brings.
struct CairoLibrary {
    // Each pointer takes its type from the library's header, so a call through it is checked like
    // a direct one, without linking to the library. A function added here also needs its line in
    // bindCairoLibrary, or it stays null.
    decltype(&::FcConfigSubstitute) FcConfigSubstitute = nullptr;
    decltype(&::FcDefaultSubstitute) FcDefaultSubstitute = nullptr;
    decltype(&::FcFini) FcFini = nullptr;
    decltype(&::FcFontMatch) FcFontMatch = nullptr;
    decltype(&::FcNameParse) FcNameParse = nullptr;
    decltype(&::FcPatternDestroy) FcPatternDestroy = nullptr;
    decltype(&::FcPatternGetString) FcPatternGetString = nullptr;
    decltype(&::cairo_clip) cairo_clip = nullptr;
    decltype(&::cairo_create) cairo_create = nullptr;
    decltype(&::cairo_debug_reset_static_data) cairo_debug_reset_static_data = nullptr;
    decltype(&::cairo_destroy) cairo_destroy = nullptr;
    decltype(&::cairo_fill_preserve) cairo_fill_preserve = nullptr;
    decltype(&::cairo_move_to) cairo_move_to = nullptr;
    decltype(&::cairo_new_path) cairo_new_path = nullptr;
    decltype(&::cairo_pdf_surface_create_for_stream) cairo_pdf_surface_create_for_stream = nullptr;
    decltype(&::cairo_pdf_surface_set_metadata) cairo_pdf_surface_set_metadata = nullptr;
    decltype(&::cairo_rectangle) cairo_rectangle = nullptr;
    decltype(&::cairo_restore) cairo_restore = nullptr;
    decltype(&::cairo_save) cairo_save = nullptr;
    decltype(&::cairo_select_font_face) cairo_select_font_face = nullptr;
    decltype(&::cairo_set_font_size) cairo_set_font_size = nullptr;
    decltype(&::cairo_set_line_width) cairo_set_line_width = nullptr;
    decltype(&::cairo_set_source_rgb) cairo_set_source_rgb = nullptr;
    decltype(&::cairo_show_page) cairo_show_page = nullptr;
    decltype(&::cairo_show_text) cairo_show_text = nullptr;
    decltype(&::cairo_status) cairo_status = nullptr;
    decltype(&::cairo_status_to_string) cairo_status_to_string = nullptr;
    decltype(&::cairo_stroke) cairo_stroke = nullptr;
    decltype(&::cairo_surface_destroy) cairo_surface_destroy = nullptr;
    decltype(&::cairo_surface_finish) cairo_surface_finish = nullptr;
    decltype(&::cairo_surface_status) cairo_surface_status = nullptr;
    decltype(&::cairo_text_extents) cairo_text_extents = nullptr;
};

// The versioned name is the one a runtime installation carries; the plain libcairo.so usually
// comes with the development package.
constexpr const char* CairoLibraryName = "libcairo.so.2";

// The chain stops at the first function that fails to bind and leaves those after it unbound, so
// the table is fit for use only when this returns true.
bool bindCairoLibrary(void* library, CairoLibrary& c, std::string& why) {
    // fontconfig's functions through cairo, which depends on it.
    return bindFunction(library, "FcConfigSubstitute", c.FcConfigSubstitute, why) &&
           bindFunction(library, "FcDefaultSubstitute", c.FcDefaultSubstitute, why) &&
           bindFunction(library, "FcFini", c.FcFini, why) &&
           bindFunction(library, "FcFontMatch", c.FcFontMatch, why) &&
           bindFunction(library, "FcNameParse", c.FcNameParse, why) &&
           bindFunction(library, "FcPatternDestroy", c.FcPatternDestroy, why) &&
           bindFunction(library, "FcPatternGetString", c.FcPatternGetString, why) &&
           bindFunction(library, "cairo_clip", c.cairo_clip, why) &&
           bindFunction(library, "cairo_create", c.cairo_create, why) &&
           bindFunction(library, "cairo_debug_reset_static_data", c.cairo_debug_reset_static_data,
                        why) &&
           bindFunction(library, "cairo_destroy", c.cairo_destroy, why) &&
           bindFunction(library, "cairo_fill_preserve", c.cairo_fill_preserve, why) &&
           bindFunction(library, "cairo_move_to", c.cairo_move_to, why) &&
           bindFunction(library, "cairo_new_path", c.cairo_new_path, why) &&
           bindFunction(library, "cairo_pdf_surface_create_for_stream",
                        c.cairo_pdf_surface_create_for_stream, why) &&
           bindFunction(library, "cairo_pdf_surface_set_metadata", c.cairo_pdf_surface_set_metadata,
                        why) &&
           bindFunction(library, "cairo_rectangle", c.cairo_rectangle, why) &&
           bindFunction(library, "cairo_restore", c.cairo_restore, why) &&
           bindFunction(library, "cairo_save", c.cairo_save, why) &&
           bindFunction(library, "cairo_select_font_face", c.cairo_select_font_face, why) &&
           bindFunction(library, "cairo_set_font_size", c.cairo_set_font_size, why) &&
           bindFunction(library, "cairo_set_line_width", c.cairo_set_line_width, why) &&
           bindFunction(library, "cairo_set_source_rgb", c.cairo_set_source_rgb, why) &&
           bindFunction(library, "cairo_show_page", c.cairo_show_page, why) &&
           bindFunction(library, "cairo_show_text", c.cairo_show_text, why) &&
           bindFunction(library, "cairo_status", c.cairo_status, why) &&
           bindFunction(library, "cairo_status_to_string", c.cairo_status_to_string, why) &&
           bindFunction(library, "cairo_stroke", c.cairo_stroke, why) &&
           bindFunction(library, "cairo_surface_destroy", c.cairo_surface_destroy, why) &&
           bindFunction(library, "cairo_surface_finish", c.cairo_surface_finish, why) &&
           bindFunction(library, "cairo_surface_status", c.cairo_surface_status, why) &&
           bindFunction(library, "cairo_text_extents", c.cairo_text_extents, why);
}

// Null when the table cannot be had; callers must test for that before any drawing, since there is
// no other way to the functions.
const CairoLibrary* cairoLibrary(std::string& why) {
    return sharedLibraryTable<CairoLibrary>(CairoLibraryName, "cairo", bindCairoLibrary, why);
}

// cairo calls this repeatedly as it produces output, with closure being the string given to the
// surface. The length is passed on because PDF data may hold zero bytes.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// The components go to cairo unscaled, so they count from 0 to 1. The colour stays set until the
// next call or a restore.
void setColour(const CairoLibrary& lib, cairo_t* cr, const PageColour& c) {
    lib.cairo_set_source_rgb(cr, c.red, c.green, c.blue);
}

// Fill first, then outline, so that the line lies over the fill. cairo centres a line on its path:
// a width of 2 reaches 1 unit outside the rectangle and 1 inside.
void drawBox(const CairoLibrary& lib, cairo_t* cr, const PageBox& box) {
    const PageRect& r = box.rect;
    lib.cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    if (box.filled) {
        setColour(lib, cr, box.fill);
        // Keeps the rectangle as the current path, which the stroke below still needs.
        lib.cairo_fill_preserve(cr);
    }
    if (box.lineWidth > 0) {
        setColour(lib, cr, box.line);
        lib.cairo_set_line_width(cr, box.lineWidth);
        lib.cairo_stroke(cr);
    } else {
        // Without a stroke nothing has used up the path; left in place, this rectangle would be
        // drawn again with the next box.
        lib.cairo_new_path(cr);
    }
}

void drawText(const CairoLibrary& lib, cairo_t* cr, const CalendarPage& page,
              const PageText& text) {
    // A cairo clip can only shrink, so the state is saved here and restored at the end; otherwise
    // one text's clip would also cut the texts after it.
    lib.cairo_save(cr);
    // A negative or out-of-range index means the text is not clipped. The sign is tested before
    // the cast, which would turn -1 into a huge number.
    if (text.clip >= 0 && static_cast<size_t>(text.clip) < page.clips.size()) {
        const PageRect& c = page.clips[static_cast<size_t>(text.clip)];
        lib.cairo_rectangle(cr, c.x, c.y, c.width, c.height);
        lib.cairo_clip(cr);
    }
    lib.cairo_select_font_face(cr, PageFontFamily, CAIRO_FONT_SLANT_NORMAL,
                               text.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    lib.cairo_set_font_size(cr, text.size);
    double x = text.x;
    // Measuring needs the font and size set above. With x = 100 and an advance of 40, centred text
    // starts at 80 and right-aligned text at 60.
    if (text.align != TextAlign::Left) {
        cairo_text_extents_t extents;
        lib.cairo_text_extents(cr, text.text.c_str(), &extents);
        x -= text.align == TextAlign::Centre ? extents.x_advance / 2 : extents.x_advance;
    }
    setColour(lib, cr, text.colour);
    // y is the baseline of the text, not its top.
    lib.cairo_move_to(cr, x, text.y);
    lib.cairo_show_text(cr, text.text.c_str());
    lib.cairo_restore(cr);
}

}  // namespace

bool pageLibrariesLoad(std::string& why) { return cairoLibrary(why) != nullptr; }

// fontconfig answers with the nearest font when the wanted one is absent, so a match proves
// nothing until its family name is compared. Also false when the libraries cannot be loaded; the
// reason is then dropped.
bool pageFontInstalled() {
    std::string why;
    const CairoLibrary* library = cairoLibrary(why);
    if (library == nullptr) return false;
    const CairoLibrary& lib = *library;
    FcPattern* pattern = lib.FcNameParse(reinterpret_cast<const FcChar8*>(PageFontFamily));
    // FcFontMatch expects both substitutions to have been made on the pattern; the null
    // configuration means the current one.
    lib.FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    lib.FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = lib.FcFontMatch(nullptr, pattern, &result);
    FcChar8* family = nullptr;
    // The family text belongs to the match, so it is compared before the match is destroyed. Only
    // the first family name is looked at, and it must be equal to the letter.
    const bool found = match != nullptr &&
                       lib.FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
                       std::string(reinterpret_cast<const char*>(family)) == PageFontFamily;
    if (match != nullptr) lib.FcPatternDestroy(match);
    lib.FcPatternDestroy(pattern);
    return found;
}

// An empty result is the sign of failure, with the reason in error; the caller tests for that
// alone.
std::string pdfOf(const CalendarPage& page, std::string& error) {
    const CairoLibrary* library = cairoLibrary(error);
    if (library == nullptr) return {};
    const CairoLibrary& lib = *library;
    // Must outlive the surface, which writes into it up to the finish below.
    std::string bytes;
    // On failure cairo returns a surface in an error state rather than null, so the calls below do
    // nothing harmful and the status tells of it at the end.
    cairo_surface_t* surface =
        lib.cairo_pdf_surface_create_for_stream(appendBytes, &bytes, page.width, page.height);
    lib.cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, page.title.c_str());
    lib.cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "dayvane-data");
    cairo_t* cr = lib.cairo_create(surface);
    for (const PageBox& box : page.boxes) drawBox(lib, cr, box);
    for (const PageText& text : page.texts) drawText(lib, cr, page, text);
    lib.cairo_show_page(cr);
    // Read before the context is destroyed, as its error goes with it.
    const cairo_status_t drawn = lib.cairo_status(cr);
    lib.cairo_destroy(cr);
    // Writes the rest of the PDF; until then the bytes are not a complete document. The surface's
    // status is therefore taken only afterwards.
    lib.cairo_surface_finish(surface);
    const cairo_status_t finished = lib.cairo_surface_status(surface);
    lib.cairo_surface_destroy(surface);
    // One page a run: the font caches go with it (and a leak check sees none).
    lib.cairo_debug_reset_static_data();
    // Comes after cairo's reset, because cairo's font caches hold fontconfig objects that must be
    // released first.
    lib.FcFini();
    // The drawing error came first, so it is the one reported when both are set. Bytes already
    // written are discarded on either.
    const cairo_status_t status = drawn != CAIRO_STATUS_SUCCESS ? drawn : finished;
    if (status != CAIRO_STATUS_SUCCESS) {
        error = lib.cairo_status_to_string(status);
        return {};
    }
    return bytes;
}
