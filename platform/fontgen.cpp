// Build-time generator of the code page 437 glyph tables. Reads console fonts
// (PSF1 or PSF2, gzip-compressed) and writes a C++ source with the 8x8 and
// 8x16 tables. A font in code page order gives each code the glyph at its
// place; a font with a Unicode table gives it the glyph of the code's Unicode
// character. Each code is taken from the first font of its height that has a
// glyph of its own for it: a Unicode table that shows two characters of the
// code page with one glyph (the double box lines with the single ones, say)
// has a stand-in for them, not their glyph, and the next font is asked. A
// code found in no font fails the build.
//
//   fontgen OUTPUT.cpp --8 FONT... --16 FONT...
//
// FONT is the path of a font with a Unicode table, or ORDER:PATH for a font
// whose first 256 glyphs are in the order of a code page: cp437, or cp865
// (which differs from code page 437 only at 0x9B, 0x9D and 0xAF).
#include <zlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The Unicode character each code page 437 code shows; codes 1-31 and 127 as
// their glyphs. Code 0 is blank and looked up in no font.
constexpr std::array<char32_t, 256> cp437 = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Code page 865: the code page 437 characters except at three codes.
char32_t cp865(int code) {
  switch (code) {
    case 0x9B:
      return 0x00F8;
    case 0x9D:
      return 0x00D8;
    case 0xAF:
      return 0x00A4;
    default:
      return cp437[code];
  }
}

struct Font {
  std::string name;
  int height = 0;
  std::vector<std::vector<std::uint8_t>> glyphs;  // `height` rows each, 8 pixels wide
  std::map<char32_t, std::size_t> glyph_of;       // Unicode character -> glyph index
  // How many characters of code page 437 each glyph stands for.
  std::map<std::size_t, int> shared;
};

// Whether the font shows the character with a glyph of its own, and which.
// Space and the no-break space (codes 32 and 255) are blank in every font and
// may share their glyph.
const std::vector<std::uint8_t>* own_glyph(const Font& font, char32_t c) {
  const auto it = font.glyph_of.find(c);
  if (it == font.glyph_of.end()) return nullptr;
  const bool blank = c == 0x0020 || c == 0x00A0;
  if (!blank && font.shared.at(it->second) > 1) return nullptr;
  return &font.glyphs[it->second];
}

// Counts, for each glyph, the code page 437 characters (blanks aside) it shows.
void count_shared(Font& font) {
  for (int code = 1; code < 256; ++code) {
    if (cp437[code] == 0x0020 || cp437[code] == 0x00A0) continue;
    if (const auto it = font.glyph_of.find(cp437[code]); it != font.glyph_of.end())
      ++font.shared[it->second];
  }
  for (const auto& [c, glyph] : font.glyph_of) font.shared.try_emplace(glyph, 0);
}

std::vector<std::uint8_t> gunzip(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) throw std::runtime_error("cannot open " + path);
  std::vector<std::uint8_t> data;
  std::array<std::uint8_t, 65536> chunk{};
  for (;;) {
    const int n = gzread(file, chunk.data(), static_cast<unsigned>(chunk.size()));
    if (n < 0) {
      int code = 0;
      const std::string message = gzerror(file, &code);
      gzclose(file);
      throw std::runtime_error("cannot read " + path + ": " + message);
    }
    if (n == 0) break;
    data.insert(data.end(), chunk.begin(), chunk.begin() + n);
  }
  gzclose(file);
  return data;
}

std::uint32_t le32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return static_cast<std::uint32_t>(d[at]) | static_cast<std::uint32_t>(d[at + 1]) << 8 |
         static_cast<std::uint32_t>(d[at + 2]) << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}

// Decodes one UTF-8 character at d[at]; advances `at`.
char32_t utf8(const std::vector<std::uint8_t>& d, std::size_t& at, const std::string& name) {
  const std::uint8_t lead = d[at++];
  int extra = 0;
  char32_t c = 0;
  if (lead < 0x80) return lead;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    c = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    c = lead & 0x0Fu;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    c = lead & 0x07u;
  } else {
    throw std::runtime_error(name + ": bad UTF-8 in the Unicode table");
  }
  for (int i = 0; i < extra; ++i) {
    if (at >= d.size() || (d[at] & 0xC0) != 0x80)
      throw std::runtime_error(name + ": bad UTF-8 in the Unicode table");
    c = (c << 6) | (d[at++] & 0x3Fu);
  }
  return c;
}

void need(const std::vector<std::uint8_t>& d, std::size_t size, const std::string& name) {
  if (d.size() < size) throw std::runtime_error(name + ": file is truncated");
}

Font read_font(const std::string& argument) {
  std::string order;
  for (const char* name : {"cp437:", "cp865:"})
    if (argument.starts_with(name)) order = name;
  const bool positional = !order.empty();
  const std::string path = argument.substr(order.size());
  const std::vector<std::uint8_t> d = gunzip(path);
  Font font;
  font.name = argument;
  bool has_table = false;
  std::size_t count = 0;
  std::size_t glyph_bytes = 0;
  std::size_t offset = 0;
  bool psf2 = false;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    // PSF1: magic, mode, bytes a glyph (= height; always 8 wide).
    has_table = (d[2] & 0x02) != 0;
    count = (d[2] & 0x01) != 0 ? 512 : 256;
    glyph_bytes = d[3];
    font.height = d[3];
    offset = 4;
  } else if (d.size() >= 32 && le32(d, 0) == 0x864AB572u) {
    // PSF2: magic, version, header size, flags, count, bytes a glyph, height, width.
    psf2 = true;
    has_table = (le32(d, 12) & 1u) != 0;
    if (le32(d, 28) != 8) throw std::runtime_error(path + ": glyphs are not 8 pixels wide");
    offset = le32(d, 8);
    count = le32(d, 16);
    glyph_bytes = le32(d, 20);
    font.height = static_cast<int>(le32(d, 24));
    if (glyph_bytes != static_cast<std::size_t>(font.height))
      throw std::runtime_error(path + ": unexpected glyph size");
  } else {
    throw std::runtime_error(path + ": not a PSF font");
  }
  need(d, offset + count * glyph_bytes, path);
  for (std::size_t g = 0; g < count; ++g) {
    const auto* start = d.data() + offset + g * glyph_bytes;
    font.glyphs.emplace_back(start, start + glyph_bytes);
  }
  if (positional) {
    if (count < 256) throw std::runtime_error(path + ": fewer than 256 glyphs");
    for (int code = 1; code < 256; ++code)
      font.glyph_of.emplace(order == "cp865:" ? cp865(code) : cp437[code], code);
    count_shared(font);
    return font;
  }
  if (!has_table)
    throw std::runtime_error(
        path + ": no Unicode table (for a font in code page order, pass cp437:" + path +
        " or cp865:" + path + ")");
  // The Unicode table: for each glyph its characters, then sequences (which
  // are skipped), then a terminator.
  std::size_t at = offset + count * glyph_bytes;
  for (std::size_t g = 0; g < count; ++g) {
    bool in_sequence = false;
    for (;;) {
      if (psf2) {
        need(d, at + 1, path);
        if (d[at] == 0xFF) {
          ++at;
          break;
        }
        if (d[at] == 0xFE) {
          in_sequence = true;
          ++at;
          continue;
        }
        const char32_t c = utf8(d, at, path);
        if (!in_sequence) font.glyph_of.emplace(c, g);
      } else {
        need(d, at + 2, path);
        const char32_t c = static_cast<char32_t>(d[at] | d[at + 1] << 8);
        at += 2;
        if (c == 0xFFFF) break;
        if (c == 0xFFFE) {
          in_sequence = true;
          continue;
        }
        if (!in_sequence) font.glyph_of.emplace(c, g);
      }
    }
  }
  count_shared(font);
  return font;
}

// The table of one height: each code from the first font that has a glyph of
// its own for it, else from the first that has one at all.
std::vector<std::vector<std::uint8_t>> build_table(const std::vector<Font>& fonts, int height,
                                                   std::string& missing) {
  std::vector<std::vector<std::uint8_t>> table(256, std::vector<std::uint8_t>(height, 0));
  for (int code = 1; code < 256; ++code) {
    const std::vector<std::uint8_t>* glyph = nullptr;
    for (const Font& font : fonts)
      if ((glyph = own_glyph(font, cp437[code])) != nullptr) break;
    for (const Font& font : fonts) {
      if (glyph != nullptr) break;
      if (const auto it = font.glyph_of.find(cp437[code]); it != font.glyph_of.end())
        glyph = &font.glyphs[it->second];
    }
    if (glyph != nullptr) {
      table[code] = *glyph;
    } else {
      char text[32] = {};
      std::snprintf(text, sizeof text, " %d (U+%04X)", code, static_cast<unsigned>(cp437[code]));
      missing += text;
    }
  }
  return table;
}

void write_table(std::ostream& out, const char* name, int height,
                 const std::vector<std::vector<std::uint8_t>>& table) {
  const std::string type =
      "const std::array<std::array<std::uint8_t, " + std::to_string(height) + ">, 256> " + name;
  // Declared extern first so that the const definition has external linkage.
  out << "extern " << type << ";\n" << type << " = {{\n";
  for (int code = 0; code < 256; ++code) {
    out << "    {{";
    for (int row = 0; row < height; ++row) {
      char text[8] = {};
      std::snprintf(text, sizeof text, "0x%02X", table[code][row]);
      out << (row == 0 ? "" : ", ") << text;
    }
    out << "}},  // " << code << "\n";
  }
  out << "}};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc < 2) throw std::runtime_error("usage: fontgen OUTPUT.cpp --8 FONT... --16 FONT...");
    const std::string output = argv[1];
    std::vector<Font> fonts8;
    std::vector<Font> fonts16;
    std::vector<Font>* target = nullptr;
    for (int i = 2; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == "--8") {
        target = &fonts8;
      } else if (arg == "--16") {
        target = &fonts16;
      } else if (target == nullptr) {
        throw std::runtime_error("a font before --8 or --16: " + arg);
      } else {
        Font font = read_font(arg);
        const int want = target == &fonts8 ? 8 : 16;
        if (font.height != want)
          throw std::runtime_error(arg + ": glyphs are " + std::to_string(font.height) +
                                   " rows high, not " + std::to_string(want));
        target->push_back(std::move(font));
      }
    }
    if (fonts8.empty() || fonts16.empty())
      throw std::runtime_error("need at least one 8-row font (--8) and one 16-row font (--16)");

    std::string missing8;
    std::string missing16;
    const auto table8 = build_table(fonts8, 8, missing8);
    const auto table16 = build_table(fonts16, 16, missing16);
    if (!missing8.empty() || !missing16.empty()) {
      std::string message = "fontgen: the fonts do not cover code page 437.";
      if (!missing8.empty()) message += "\n  missing from the 8x8 fonts:" + missing8;
      if (!missing16.empty()) message += "\n  missing from the 8x16 fonts:" + missing16;
      throw std::runtime_error(message);
    }

    const std::string temporary = output + ".tmp";
    {
      std::ofstream out(temporary);
      if (!out) throw std::runtime_error("cannot write " + temporary);
      out << "// Generated by fontgen from these console fonts; do not edit.\n";
      for (const Font& font : fonts8) out << "//   " << font.name << "\n";
      for (const Font& font : fonts16) out << "//   " << font.name << "\n";
      out << "#include <array>\n#include <cstdint>\n\nnamespace platform::font_data {\n\n";
      write_table(out, "glyphs8", 8, table8);
      write_table(out, "glyphs16", 16, table16);
      out << "}  // namespace platform::font_data\n";
      if (!out) throw std::runtime_error("cannot write " + temporary);
    }
    if (std::rename(temporary.c_str(), output.c_str()) != 0)
      throw std::runtime_error("cannot rename " + temporary + " to " + output);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}
