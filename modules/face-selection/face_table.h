// The six faces of the scene: three men (odd numbers) and three women (even
// numbers), each with its picture file and its place on the screen.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "frame/console.h"

namespace faces {

inline constexpr int face_count = 6;

struct Face {
  std::string_view picture;  // file name without image_dir and ".scr"
  frame::Point at;
};

// Faces 1 to 6 at elements 0 to 5.
inline constexpr std::array<Face, face_count> face_table{{
    {"man1", {30, 10}},
    {"fem1", {140, 75}},
    {"man2", {238, 10}},
    {"fem2", {40, 85}},
    {"man3", {250, 85}},
    {"fem3", {125, 15}},
}};

const Face& face(int number);

// The face's number with a leading blank and a full stop (" 1."), printed
// three rows under the picture's top and one column left of it.
std::string label_text(int number);
int label_row(int number);
int label_column(int number);

// "he" and "his" for a man, "she" and "her" for a woman.
std::string_view subject_pronoun(int number);
std::string_view possessive_pronoun(int number);

}  // namespace faces
