// The least program the page's toolchain builds that shows a first frame: it
// fills the 640 x 350 canvas once from main and notes the time, as the
// benchmark's floor page does from an inline script. Linked with the page's
// own options (web_bench.sh), it is what any program built so pays before its
// first frame: the runtime's script, the wasm's fetch and instantiation, the
// runtime's start.
#include <emscripten.h>

int main() {
    EM_ASM({
        const context = document.getElementById('canvas').getContext('2d', {alpha : false});
        const image = context.createImageData(640, 350);
        image.data.fill(170);
        context.putImageData(image, 0, 0);
        window.firstFrameMs = performance.now();
    });
    return 0;
}
