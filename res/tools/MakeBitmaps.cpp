// Turns the pixel-art files of res/ into C++ data for res::FindBitmap.
//
// Usage: MakeBitmaps <output.cpp> <art files...>
//
// An art file is text, one statement per line; a line whose first non-blank character is ';' is
// a comment.
//   colour <c> <RRGGBB>       legend: the character c stands for that colour. Before the first
//                             bitmap it holds for the whole file, after a bitmap for that one.
//   bitmap <id> <w> <h> ...   starts a bitmap of w x h pixels (words after h name it).
//   grid                      the next h lines are its rows, w characters each.
//   cells <cw>                the bitmap is a strip of w / cw cells of cw x h pixels ...
//   cell <n>                  ... and the next h lines are the rows of cell n, cw characters each;
//   cell <n> like <m> [<c> <RRGGBB>]...
//                             or cell n is cell m with the listed characters in other colours.
//   variant <id> [<c> <RRGGBB>]...
//                             one more bitmap: the previous one with the listed characters in
//                             other colours.
// Every pixel of a bitmap must be given; an unknown character, a short or long row, a missing cell
// or a number used twice stops the build with the file and line.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Art {
    int id = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::vector<bool> given;
    std::map<char, std::uint32_t> legend;
    std::vector<std::string> rows; // the characters, for variants
    std::string where;
};

struct Failure {
    std::string message;
};

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw Failure{where + ": " + what};
}

std::uint32_t ParseColour(const std::string& text, const std::string& where) {
    if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        Fail(where, "colour must be six hex digits: " + text);
    return static_cast<std::uint32_t>(std::stoul(text, nullptr, 16));
}

int ParseInt(const std::string& text, const std::string& where) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        Fail(where, "expected a number: " + text);
    return std::stoi(text);
}

void ReadFile(const std::string& path, std::vector<Art>& out) {
    std::ifstream file(path);
    if (!file)
        throw Failure{path + ": cannot open"};
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        lines.push_back(line);
    }
    std::map<char, std::uint32_t> fileLegend;
    Art* current = nullptr;
    int cellWidth = 0;
    std::size_t i = 0;
    auto where = [&](std::size_t at) { return path + ":" + std::to_string(at + 1); };
    auto readRows = [&](int count, int width, std::vector<std::string>& rows) {
        for (int r = 0; r < count; ++r) {
            ++i;
            if (i >= lines.size())
                Fail(where(i - 1), "the file ends inside a grid");
            if (static_cast<int>(lines[i].size()) != width)
                Fail(where(i), "row of " + std::to_string(lines[i].size()) + " characters, " +
                                   std::to_string(width) + " expected");
            rows.push_back(lines[i]);
        }
    };
    auto paint = [&](Art& art, int x0, const std::vector<std::string>& rows,
                     const std::map<char, std::uint32_t>& legend, std::size_t firstLine) {
        for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
            for (int x = 0; x < static_cast<int>(rows[y].size()); ++x) {
                const char c = rows[y][x];
                auto found = legend.find(c);
                if (found == legend.end())
                    Fail(where(firstLine + y), std::string("character '") + c + "' not in legend");
                const std::size_t at = static_cast<std::size_t>(y) * art.width + x0 + x;
                art.pixels[at] = found->second;
                art.given[at] = true;
                art.rows[y][x0 + x] = c;
            }
        }
    };
    std::map<int, std::vector<std::string>> cellRows;
    for (; i < lines.size(); ++i) {
        std::istringstream words(lines[i]);
        std::string keyword;
        words >> keyword;
        if (keyword.empty() || keyword[0] == ';')
            continue;
        if (keyword == "colour") {
            std::string c;
            std::string colour;
            words >> c >> colour;
            if (c.size() != 1)
                Fail(where(i), "a legend character is one character");
            (current ? current->legend : fileLegend)[c[0]] = ParseColour(colour, where(i));
        } else if (keyword == "bitmap") {
            std::string id;
            std::string w;
            std::string h;
            words >> id >> w >> h;
            out.push_back(Art{});
            current = &out.back();
            current->id = ParseInt(id, where(i));
            current->width = ParseInt(w, where(i));
            current->height = ParseInt(h, where(i));
            if (current->width < 1 || current->height < 1 || current->width > 4096 ||
                current->height > 4096)
                Fail(where(i), "bad size");
            const std::size_t n = static_cast<std::size_t>(current->width) * current->height;
            current->pixels.assign(n, 0);
            current->given.assign(n, false);
            current->rows.assign(static_cast<std::size_t>(current->height),
                                 std::string(static_cast<std::size_t>(current->width), ' '));
            current->legend = fileLegend;
            current->where = where(i);
            cellWidth = 0;
            cellRows.clear();
        } else if (keyword == "grid") {
            if (!current)
                Fail(where(i), "grid before bitmap");
            std::vector<std::string> rows;
            const std::size_t first = i + 1;
            readRows(current->height, current->width, rows);
            paint(*current, 0, rows, current->legend, first);
        } else if (keyword == "cells") {
            std::string cw;
            words >> cw;
            if (!current)
                Fail(where(i), "cells before bitmap");
            cellWidth = ParseInt(cw, where(i));
            if (cellWidth < 1 || current->width % cellWidth != 0)
                Fail(where(i), "the cell width must divide the bitmap width");
        } else if (keyword == "cell") {
            if (!current || cellWidth == 0)
                Fail(where(i), "cell before cells");
            std::string n;
            words >> n;
            const int index = ParseInt(n, where(i));
            if (index * cellWidth >= current->width)
                Fail(where(i), "cell number beyond the strip");
            std::string like;
            std::vector<std::string> rows;
            std::map<char, std::uint32_t> legend = current->legend;
            const std::size_t first = i + 1;
            if (words >> like) {
                if (like != "like")
                    Fail(where(i), "expected 'like'");
                std::string m;
                words >> m;
                auto source = cellRows.find(ParseInt(m, where(i)));
                if (source == cellRows.end())
                    Fail(where(i), "cell " + m + " is not given before");
                rows = source->second;
                for (std::string c, colour; words >> c >> colour;) {
                    if (c.size() != 1)
                        Fail(where(i), "a legend character is one character");
                    legend[c[0]] = ParseColour(colour, where(i));
                }
            } else {
                readRows(current->height, cellWidth, rows);
            }
            paint(*current, index * cellWidth, rows, legend, first);
            cellRows[index] = rows;
        } else if (keyword == "variant") {
            if (!current)
                Fail(where(i), "variant before bitmap");
            std::string id;
            words >> id;
            Art copy = *current;
            copy.id = ParseInt(id, where(i));
            copy.where = where(i);
            for (std::string c, colour; words >> c >> colour;) {
                if (c.size() != 1)
                    Fail(where(i), "a legend character is one character");
                copy.legend[c[0]] = ParseColour(colour, where(i));
            }
            for (int y = 0; y < copy.height; ++y) {
                for (int x = 0; x < copy.width; ++x) {
                    const std::size_t at = static_cast<std::size_t>(y) * copy.width + x;
                    if (copy.given[at])
                        copy.pixels[at] = copy.legend.at(copy.rows[y][x]);
                }
            }
            out.push_back(std::move(copy));
            current = &out.back();
        } else {
            Fail(where(i), "unknown statement '" + keyword + "'");
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: MakeBitmaps <output.cpp> <art files...>\n");
        return 2;
    }
    std::vector<Art> arts;
    try {
        for (int a = 2; a < argc; ++a)
            ReadFile(argv[a], arts);
        std::map<int, std::string> seen;
        for (const Art& art : arts) {
            if (std::find(art.given.begin(), art.given.end(), false) != art.given.end())
                Fail(art.where, "bitmap " + std::to_string(art.id) + " has pixels not given");
            auto [it, inserted] = seen.emplace(art.id, art.where);
            if (!inserted)
                Fail(art.where, "bitmap " + std::to_string(art.id) + " also at " + it->second);
        }
    } catch (const Failure& failure) {
        std::fprintf(stderr, "%s\n", failure.message.c_str());
        return 1;
    }
    std::sort(arts.begin(), arts.end(), [](const Art& a, const Art& b) { return a.id < b.id; });
    std::ostringstream cpp;
    cpp << "// Generated by MakeBitmaps from the pixel art in res/. Do not edit.\n"
        << "#include \"res/BitmapResource.h\"\n\n#include <algorithm>\n#include <iterator>\n\n"
        << "namespace res {\nnamespace {\n";
    for (const Art& art : arts) {
        cpp << "const std::uint32_t kBitmap" << art.id << "[] = {";
        for (std::size_t k = 0; k < art.pixels.size(); ++k) {
            if (k % 8 == 0)
                cpp << "\n   ";
            char word[16];
            std::snprintf(word, sizeof word, " 0x%06X,", art.pixels[k] & 0xFFFFFFu);
            cpp << word;
        }
        cpp << "\n};\n";
    }
    cpp << "const BitmapResource kBitmaps[] = {\n";
    for (const Art& art : arts)
        cpp << "    {" << art.id << ", " << art.width << ", " << art.height << ", kBitmap" << art.id
            << "},\n";
    cpp << "};\n} // namespace\n\n"
        << "const BitmapResource* FindBitmap(int id) {\n"
        << "    auto it = std::lower_bound(std::begin(kBitmaps), std::end(kBitmaps), id,\n"
        << "        [](const BitmapResource& r, int v) { return r.id < v; });\n"
        << "    return (it != std::end(kBitmaps) && it->id == id) ? &*it : nullptr;\n"
        << "}\n\n} // namespace res\n";
    const std::string text = cpp.str();
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << text;
    if (!file) {
        std::fprintf(stderr, "%s: cannot write\n", argv[1]);
        return 1;
    }
    return 0;
}
