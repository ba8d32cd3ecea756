#pragma once
// frctool: converts the organiser's background picture between a PNG and its
// KUVA.frc form (seven header words, then four raster strips as GetImage makes
// them). The strips are packed and drawn by the organiser's own graphics surface,
// so the file is exactly what the program reads.

#include <cstdint>
#include <string>
#include <vector>

// A picture as colour numbers 0 … 15, row by row.
struct ColourImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width x height colour numbers
};

// Reads a PNG: a palette PNG gives its indexes as colour numbers (each must be
// 0 … 15); any other PNG is mapped pixel by pixel to the nearest of the 16
// standard colours (alpha ignored). False with a message on failure.
bool readPng(const std::string& path, ColourImage& image, std::string& error);
// Writes an 8-bit palette PNG with the 16 standard colours, index = colour
// number. False with a message on failure.
bool writePng(const std::string& path, const ColourImage& image, std::string& error);

// Puts the organiser's graphics surface in place for the tool: a host of its own
// and graphics mode, both pages black. False with a message on failure.
bool startSurface(std::string& error);

// The picture's rows 1 … height − 1 in four strips as the file holds them; row 0
// is not stored, since the screen's row 0 keeps its background. The picture is
// 1 … 640 columns wide and 5 … 350 rows high. False with a message otherwise.
bool encodeFrc(const ColourImage& image, std::vector<uint8_t>& file, std::string& error);
// Draws the file's four strips on a black 640 x 350 page as the organiser does
// for the point (0, 0), with CopyPut, and returns that page. False with a
// message for a short file or a bad header.
bool decodeFrc(const std::vector<uint8_t>& file, ColourImage& page, std::string& error);
