// A small PNG encoder for screenshots: 8-bit RGB, one fixed-Huffman deflate block whose only
// matches repeat the pixel to the left or the row above. Screens of dialogs are mostly flat
// colour, which that alone shrinks well, and the encoder stays short enough to read.
#pragma once
#include <cstdint>
#include <vector>

// rgb holds height rows of width * 3 bytes, top row first.
std::vector<uint8_t> EncodePng(const uint8_t* rgb, uint32_t width, uint32_t height);
