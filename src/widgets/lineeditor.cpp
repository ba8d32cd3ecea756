#include <algorithm>

#include "platform/dos.h"
#include "platform/graph.h"
#include "widgets/widgets.h"

LineEditorState lineEditor;

namespace {

// What readEditKey gives back besides a character (1 … 255) to insert.
constexpr int EditNothing = -1;     // the key was handled here, or means nothing
constexpr int EditF2 = 0x100 + 60;  // F2: finish the form

constexpr int CaretShown = 5;    // magenta
constexpr int CaretHidden = 15;  // white, the fill the callers keep

// The most characters the field's text may hold: one a cell, and no more
// than a text can hold.
int maxLength() { return std::min((lineEditor.right - lineEditor.left) / 8, LineText::capacity); }

// Position (1-based) in the text of the character shown in the caret's cell.
int caretPosition() { return (lineEditor.caretX - lineEditor.left) / 8 + 1; }

void moveCaret(int dx) { lineEditor.caretX = static_cast<int16_t>(lineEditor.caretX + dx); }

// The moves of the keys may leave the caret before the field's start or past
// its end; it is brought back whenever it is drawn, so the next key finds it
// inside the field.
void clampCaret() {
    if (lineEditor.caretX < lineEditor.left) lineEditor.caretX = lineEditor.left;
    if (lineEditor.caretX > lineEditor.right) lineEditor.caretX = lineEditor.right;
}

// Draws or erases the caret bar under the caret's cell.
void showCaret(bool shown) {
    clampCaret();
    FillSettingsType fill;
    GetFillSettings(fill);
    SetFillStyle(SolidFill, shown ? CaretShown : CaretHidden);
    Bar(lineEditor.caretX, lineEditor.y + 8, lineEditor.caretX + 8, lineEditor.y + 9);
    SetFillStyle(fill.pattern, fill.color);
}

void redrawField() {
    Bar(lineEditor.left, lineEditor.y - 2, lineEditor.right, lineEditor.y + 7);
    OutTextXY(lineEditor.left, lineEditor.y, lineEditor.editBuffer.view());
}

// Removes character n (1-based) of the text; there is none at 0 or past the end.
void deleteCharacter(int n) {
    LineText& text = lineEditor.editBuffer;
    if (n < 1 || n > text.length()) return;
    std::copy(text.chars + n, text.chars + text.length(), text.chars + n - 1);
    text.len = static_cast<uint8_t>(text.length() - 1);
}

void deleteLeftOfCaret() {
    showCaret(false);
    deleteCharacter(caretPosition() - 1);
    redrawField();
    moveCaret(-8);
}

void deleteAtCaret() {
    deleteCharacter(caretPosition());
    redrawField();
}

// Inserts c in the caret's cell and moves the caret past it. A caret at or past
// the end of the text first gets blanks up to its cell, so text typed at the end
// always keeps one blank after it.
void insertChar(uint8_t c) {
    LineText& text = lineEditor.editBuffer;
    if (text.length() >= maxLength()) return;
    clampCaret();
    const int p = caretPosition();
    if (std::max(text.length(), p) + 1 > LineText::capacity) return;  // no room for the blanks
    showCaret(false);
    while (text.length() < p) text.chars[text.len++] = ' ';
    std::copy_backward(text.chars + p - 1, text.chars + text.length(),
                       text.chars + text.length() + 1);
    text.chars[p - 1] = c;
    ++text.len;
    redrawField();
    moveCaret(8);
    showCaret(true);
}

int handleExtendedKey(uint8_t scan) {
    switch (scan) {
        case ScanLeft:
            showCaret(false);
            moveCaret(-8);
            return EditNothing;
        case ScanRight:
            showCaret(false);
            moveCaret(8);
            return EditNothing;
        case ScanDel:
            deleteAtCaret();
            return EditNothing;
        case ScanUp:
            lineEditor.editWentUp = true;
            return KeyEnter;
        case ScanDown:
            return KeyEnter;
        case ScanF2:
            return EditF2;
        default:
            return EditNothing;
    }
}

// Waits for one key with the caret shown and the clock running, and handles
// the keys that act inside the field. A closing window finishes the form as F2
// would, so that what was typed is saved.
int readEditKey() {
    showCaret(true);
    while (!KeyPressed()) showClock();
    if (closeRequested()) return EditF2;
    const uint8_t key = ReadKey();
    if (key == 0) return handleExtendedKey(ReadKey());
    if (key == KeyBackspace) {
        deleteLeftOfCaret();
        return EditNothing;
    }
    return key;
}

}  // namespace

void editLine(LineText& result, const LineText& initial, int left, int right) {
    editingField(true);
    lineEditor.fieldDone = false;
    lineEditor.editFinished = false;
    lineEditor.editWentUp = false;
    lineEditor.left = static_cast<int16_t>(left);
    lineEditor.right = static_cast<int16_t>(right);
    lineEditor.y = static_cast<int16_t>(GetY());
    lineEditor.caretX = lineEditor.left;
    lineEditor.editBuffer = initial;

    int code = readEditKey();
    while (code != KeyEnter && code != EditF2 && !lineEditor.fieldDone) {
        if (code != EditNothing) insertChar(static_cast<uint8_t>(code));
        // The field is left by itself once the caret reaches its end cell.
        if (lineEditor.caretX < lineEditor.right - 8) {
            code = readEditKey();
        } else {
            lineEditor.fieldDone = true;
        }
    }
    result = lineEditor.editBuffer;
    showCaret(false);
    lineEditor.fieldDone = true;
    lineEditor.editFinished = code == EditF2;
    editingField(false);
}
