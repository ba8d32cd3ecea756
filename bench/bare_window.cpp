// bare_window: the least an SDL2 program can do to show a 640 x 350 picture,
// the yardstick the organiser's window is measured against. The same video-only
// start, software renderer, scaling (nearest, to a 640 x 480 logical size),
// window size and streaming texture as the desktop host; it presents one frame,
// then sleeps in SDL_WaitEvent. A key shows the picture inverted (so a
// benchmark can see it answer); the picture's rows are all alike, so a row of
// each is made once at the start and a key costs only copying it into the
// texture and the present, without the memory of whole pictures (nor the C++
// library's: that alone is most of a megabyte); closing the window ends it.

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr int PictureWidth = 640;
constexpr int PictureHeight = 350;
constexpr int ShapeWidth = 640;  // the organiser's logical size: the old monitor's 4:3
constexpr int ShapeHeight = 480;
constexpr int WindowWidth = 960;
constexpr int WindowHeight = 720;

using Row = uint32_t[PictureWidth];

// A row of vertical bars of the 16 colours, or their inverse, in ARGB.
void makeRow(Row& row, bool inverted) {
    for (int x = 0; x < PictureWidth; ++x) {
        uint32_t level = uint32_t(x * 16 / PictureWidth) * 0x111111u;
        row[x] = 0xFF000000u | (inverted ? ~level & 0xFFFFFFu : level);
    }
}

void showPicture(SDL_Texture* texture, const Row& row) {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) {
        return;
    }
    for (int y = 0; y < PictureHeight; ++y) {
        std::memcpy(static_cast<uint8_t*>(pixels) + y * pitch, row, sizeof row);
    }
    SDL_UnlockTexture(texture);
}

void present(SDL_Renderer* renderer, SDL_Texture* texture) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
}

}  // namespace

int main(int, char**) {
    // Else SDL presents a software renderer's window through a hardware one
    // (a software GL without a GPU), which is neither small nor quick.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          WindowWidth, WindowHeight, SDL_WINDOW_RESIZABLE);
    SDL_Renderer* renderer =
        window != nullptr ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    SDL_Texture* texture =
        renderer != nullptr
            ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                PictureWidth, PictureHeight)
            : nullptr;
    if (texture == nullptr || SDL_RenderSetLogicalSize(renderer, ShapeWidth, ShapeHeight) != 0) {
        std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    static Row rows[2];
    makeRow(rows[0], false);
    makeRow(rows[1], true);
    bool inverted = false;
    showPicture(texture, rows[0]);
    present(renderer, texture);
    SDL_Event event;
    while (SDL_WaitEvent(&event) != 0 && event.type != SDL_QUIT) {
        if (event.type == SDL_KEYDOWN) {
            inverted = !inverted;
            showPicture(texture, rows[inverted ? 1 : 0]);
            present(renderer, texture);
        } else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
            present(renderer, texture);
        }
    }
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
