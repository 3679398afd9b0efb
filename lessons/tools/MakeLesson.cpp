// Turns one lesson source (text) into a lesson file (a Standard MIDI File, format 1).
//
// Usage: MakeLesson <source.lesson> <output.mav>
//
// A source is text, one statement per line; a ';' starts a comment that runs to the end of the
// line, except in a statement that takes a text (title, subtitle, copyright, text, track,
// fingers, section): the text is the whole rest of its line, ';' included. Outside a track:
//   title <text>          the lesson's title (first name of track 0); subtitle <text> the second
//   copyright <text>      text <text>: the copyright and the song text
//   tpq <n>               ticks per quarter note (default 480), before any music
//   stage                 starts a stage: its tracks begin where the previous stage's tracks end
//   track <name>          starts a track; the name is written out with its directives in braces
// Inside a track, besides music lines:
//   fingers <name>        the fingerings of this track's notes go into a track of that name,
//                         written right after it
//   time <n>/<d>          a time signature at the current position (on a bar line)
//   key <tonic> major|minor   a key signature (tonic such as C, F#, Bb)
//   tempo <bpm>           a tempo, in quarter notes per minute
//   section <text>        a section marker at the current position
// Time signatures, keys, tempi and markers of every track go into track 0; two tracks that give
// different ones at the same tick are an error.
//
// Music is a row of words:
//   c4 f#3 bb2            a note: letter, accidental (#, b, x double sharp, bb double flat),
//                         octave (c4 is middle C)
//   :4 :8. :2+8           the duration after a note, rest or chord: 1, 2, 4, 8, 16 or 32 with
//                         dots, joined by "+" into one tied value; it holds until the next one
//   -3 -135               the fingering after the duration (any text up to the next blank)
//   r                     a rest
//   [c3 e3 g3]:2          a chord
//   3{ c5:8 d5 e5 }       a tuplet: notes that fill n parts of one plain value, played in the
//                         time of the largest power of two below n (3, 5, 6 or 7 parts)
//   |                     a bar line: the music since the previous one must fill one measure
// A track must end on a bar line, and all tracks of a stage must end together. Any fault stops
// the build with the file and line; nothing is written then.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Failure {
    std::string message;
};

std::string g_path;

[[noreturn]] void Fail(int line, const std::string& what) {
    throw Failure{g_path + ":" + std::to_string(line) + ": " + what};
}

struct Note {
    std::int64_t time = 0;
    std::int64_t duration = 0;
    int pitch = 0;
    int velocity = 80;
};

struct Text {
    std::int64_t time = 0;
    std::string text;
};

struct BarCheck {
    std::int64_t time = 0;
    int line = 0;
};

struct Track {
    std::string name;
    std::string fingeringName;
    int fingeringLine = 0;
    int line = 0;
    int stage = 0;
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::vector<Note> notes;
    std::vector<Text> fingerings;
    std::vector<BarCheck> bars;
    bool isFingering = false;
};

// A conductor event for track 0: its kind orders events at one tick, its bytes are compared when
// two tracks give one at the same tick.
struct MetaEvent {
    std::int64_t time = 0;
    int type = 0;
    std::vector<std::uint8_t> data;
    int line = 0;
};

struct Metre {
    std::int64_t time = 0;
    int numerator = 4;
    int denominator = 4;
    int line = 0;
};

struct Lesson {
    std::string title;
    std::string subtitle;
    std::string copyright;
    std::string text;
    int tpq = 480;
    std::vector<Track> tracks;
    std::vector<MetaEvent> meta;
    std::vector<Metre> metres;
    int stages = 0;
};

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Texts become meta events that the reader cuts at 126 bytes; a track name also carries titles
// of 128 characters at most.
void CheckText(const std::string& text, int line) {
    if (text.size() > 126)
        Fail(line, "text longer than 126 bytes");
    if (text.find('\0') != std::string::npos)
        Fail(line, "text holds a zero byte");
}

// Statements whose value is text, where a ';' belongs to the text ("Written for Mavon; ...").
bool TakesText(const std::string& word) {
    return word == "title" || word == "subtitle" || word == "copyright" || word == "text" ||
           word == "track" || word == "fingers" || word == "section";
}

int ParseNumber(const std::string& s, int line, const char* what) {
    if (s.empty() || s.size() > 6 || s.find_first_not_of("0123456789") != std::string::npos)
        Fail(line, std::string("expected a number for ") + what + ": \"" + s + "\"");
    return std::stoi(s);
}

int KeySharps(const std::string& tonic, bool minor, int line) {
    static const std::map<std::string, int> major = {
        {"Cb", -7}, {"Gb", -6}, {"Db", -5}, {"Ab", -4}, {"Eb", -3}, {"Bb", -2}, {"F", -1}, {"C", 0},
        {"G", 1},   {"D", 2},   {"A", 3},   {"E", 4},   {"B", 5},   {"F#", 6},  {"C#", 7}};
    static const std::map<std::string, int> minorKeys = {
        {"Ab", -7}, {"Eb", -6}, {"Bb", -5}, {"F", -4}, {"C", -3}, {"G", -2}, {"D", -1}, {"A", 0},
        {"E", 1},   {"B", 2},   {"F#", 3},  {"C#", 4}, {"G#", 5}, {"D#", 6}, {"A#", 7}};
    const auto& table = minor ? minorKeys : major;
    const auto it = table.find(tonic);
    if (it == table.end())
        Fail(line, "unknown key: " + tonic + (minor ? " minor" : " major"));
    return it->second;
}

// Reads the music words of one line into the track.
class MusicReader {
public:
    MusicReader(Lesson& lesson, Track& track) : m_lesson(lesson), m_track(track) {}

    std::int64_t& Now() { return m_now; }

    void ReadLine(const std::string& text, int line) {
        m_line = line;
        m_text = text;
        m_at = 0;
        for (;;) {
            SkipBlanks();
            if (m_at >= m_text.size())
                return;
            const char c = m_text[m_at];
            if (c == '|') {
                ++m_at;
                if (m_tuplet)
                    Fail(m_line, "bar line inside a tuplet");
                m_track.bars.push_back({m_now, m_line});
            } else if (c == '}') {
                ++m_at;
                EndTuplet();
            } else if (std::isdigit(static_cast<unsigned char>(c))) {
                StartTuplet();
            } else {
                ReadItem();
            }
        }
    }

    void Finish(int line) {
        if (m_tuplet)
            Fail(line, "tuplet not closed");
    }

private:
    void SkipBlanks() {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t'))
            ++m_at;
    }

    std::string Word() {
        const std::size_t from = m_at;
        if (m_text[m_at] == '[') { // a chord may hold blanks
            const auto close = m_text.find(']', m_at);
            if (close == std::string::npos)
                Fail(m_line, "chord not closed: \"" + m_text.substr(m_at) + "\"");
            m_at = close;
        }
        while (m_at < m_text.size() && m_text[m_at] != ' ' && m_text[m_at] != '\t' &&
               m_text[m_at] != '|' && m_text[m_at] != '}')
            ++m_at;
        return m_text.substr(from, m_at - from);
    }

    void StartTuplet() {
        const std::string word = Word();
        if (word.size() < 2 || word.back() != '{')
            Fail(m_line, "expected a tuplet such as 3{ : \"" + word + "\"");
        if (m_tuplet)
            Fail(m_line, "tuplet inside a tuplet");
        const int n = ParseNumber(word.substr(0, word.size() - 1), m_line, "a tuplet");
        if (n < 3 || n > 7 || n == 4)
            Fail(m_line, "tuplets of 3, 5, 6 or 7 notes only");
        int m = 1;
        while (m * 2 < n)
            m *= 2;
        m_tuplet = n;
        m_tupletIn = m;
        m_tupletStart = m_now;
        m_tupletNominal = 0;
    }

    void EndTuplet() {
        if (!m_tuplet)
            Fail(m_line, "\"}\" without a tuplet");
        // The notes of a tuplet must add up to n parts of one plain note value, e.g. three
        // eighths for 3{, which then sound in the time of two.
        const std::int64_t part = m_tupletNominal / m_tuplet;
        bool plain = false;
        for (std::int64_t value = std::int64_t{m_lesson.tpq} * 4; value > 0; value /= 2)
            plain = plain || value == part;
        if (m_tupletNominal % m_tuplet != 0 || !plain)
            Fail(m_line, "the tuplet's notes do not fill " + std::to_string(m_tuplet) +
                             " equal parts of a plain note value");
        m_tuplet = 0;
    }

    int ReadPitch(const std::string& word, std::size_t& i) {
        static const int base[] = {9, 11, 0, 2, 4, 5, 7}; // a b c d e f g
        const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
        if (letter < 'a' || letter > 'g')
            Fail(m_line, "expected a note, rest, chord, tuplet or bar line: \"" + word + "\"");
        int pitch = base[letter - 'a'];
        ++i;
        if (i + 1 < word.size() && word[i] == 'b' && word[i + 1] == 'b') {
            pitch -= 2;
            i += 2;
        } else if (i < word.size() && word[i] == 'b') {
            pitch -= 1;
            ++i;
        } else if (i < word.size() && word[i] == '#') {
            pitch += 1;
            ++i;
        } else if (i < word.size() && word[i] == 'x') {
            pitch += 2;
            ++i;
        }
        if (i >= word.size() || !std::isdigit(static_cast<unsigned char>(word[i])))
            Fail(m_line, "note without an octave: \"" + word + "\"");
        const int octave = word[i] - '0';
        ++i;
        const int midi = (octave + 1) * 12 + pitch;
        if (midi < 21 || midi > 108)
            Fail(m_line, "note outside the piano: \"" + word + "\"");
        return midi;
    }

    std::int64_t ReadDuration(const std::string& word, std::size_t& i) {
        std::int64_t total = 0;
        for (;;) {
            std::size_t j = i;
            while (j < word.size() && std::isdigit(static_cast<unsigned char>(word[j])))
                ++j;
            if (j == i)
                Fail(m_line, "expected a duration: \"" + word + "\"");
            // More digits than any duration has would not fit the number read below.
            const int value = j - i > 2 ? 0 : std::stoi(word.substr(i, j - i));
            if (value != 1 && value != 2 && value != 4 && value != 8 && value != 16 && value != 32)
                Fail(m_line, "duration must be 1, 2, 4, 8, 16 or 32: \"" + word + "\"");
            std::int64_t ticks = std::int64_t{m_lesson.tpq} * 4 / value;
            std::int64_t add = ticks;
            i = j;
            while (i < word.size() && word[i] == '.') {
                add /= 2;
                ticks += add;
                ++i;
            }
            total += ticks;
            if (i < word.size() && word[i] == '+') {
                ++i;
                continue;
            }
            return total;
        }
    }

    void ReadItem() {
        const std::string word = Word();
        std::size_t i = 0;
        std::vector<int> pitches;
        if (word[0] == '[') {
            ++i;
            for (;;) {
                while (i < word.size() && (word[i] == ' ' || word[i] == '\t'))
                    ++i;
                if (i >= word.size() || word[i] == ']')
                    break;
                pitches.push_back(ReadPitch(word, i));
            }
            if (i >= word.size())
                Fail(m_line, "chord not closed: \"" + word + "\"");
            ++i;
            if (pitches.size() < 2 || pitches.size() > 6)
                Fail(m_line, "a chord holds 2 to 6 notes: \"" + word + "\"");
            for (std::size_t a = 0; a < pitches.size(); ++a)
                for (std::size_t b = a + 1; b < pitches.size(); ++b)
                    if (pitches[a] == pitches[b])
                        Fail(m_line, "a chord names one pitch twice: \"" + word + "\"");
        } else if (word[0] == 'r' && (word.size() == 1 || word[1] == ':')) {
            ++i;
        } else {
            pitches.push_back(ReadPitch(word, i));
        }
        if (i < word.size() && word[i] == ':') {
            ++i;
            m_nominal = ReadDuration(word, i);
        }
        std::string fingering;
        if (i < word.size() && word[i] == '-') {
            fingering = word.substr(i + 1);
            i = word.size();
            if (fingering.empty() || fingering.size() > 32)
                Fail(m_line, "fingering must be 1 to 32 characters: \"" + word + "\"");
            if (pitches.empty())
                Fail(m_line, "a rest has no fingering: \"" + word + "\"");
        }
        if (i != word.size())
            Fail(m_line, "unexpected \"" + word.substr(i) + "\" in \"" + word + "\"");
        if (m_nominal == 0)
            Fail(m_line, "the first note or rest needs a duration: \"" + word + "\"");

        std::int64_t ticks = m_nominal;
        if (m_tuplet) {
            if ((m_nominal * m_tupletIn) % m_tuplet != 0)
                Fail(m_line, "tuplet note not a whole number of ticks: \"" + word + "\"");
            ticks = m_nominal * m_tupletIn / m_tuplet;
            m_tupletNominal += m_nominal;
        }
        if (ticks > 65535)
            Fail(m_line, "a note longer than 65535 ticks: \"" + word + "\"");
        for (int p : pitches)
            m_track.notes.push_back({m_now, ticks, p, 80});
        if (!fingering.empty())
            m_track.fingerings.push_back({m_now, fingering});
        m_now += ticks;
    }

    Lesson& m_lesson;
    Track& m_track;
    std::string m_text;
    std::size_t m_at = 0;
    int m_line = 0;
    std::int64_t m_now = 0;
    std::int64_t m_nominal = 0;
    int m_tuplet = 0;
    int m_tupletIn = 0;
    std::int64_t m_tupletStart = 0;
    std::int64_t m_tupletNominal = 0;
};

void AddMeta(Lesson& lesson, const MetaEvent& event, const char* what) {
    for (const MetaEvent& other : lesson.meta) {
        if (other.time == event.time && other.type == event.type) {
            if (other.data != event.data)
                Fail(event.line, std::string("a different ") + what + " at this tick, line " +
                                     std::to_string(other.line));
            return;
        }
    }
    lesson.meta.push_back(event);
}

void ReadSource(const std::string& path, Lesson& lesson) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw Failure{path + ": cannot open"};
    std::int64_t stageStart = 0;
    std::int64_t stageEnd = 0;
    std::optional<MusicReader> reader;
    Track* track = nullptr;
    bool music = false;
    auto closeTrack = [&](int line) {
        if (!track)
            return;
        reader->Finish(line);
        track->end = reader->Now();
        stageEnd = std::max(stageEnd, track->end);
        reader.reset();
        track = nullptr;
    };

    int lineNo = 0;
    for (std::string raw; std::getline(file, raw);) {
        ++lineNo;
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        const auto firstSpace = Trim(raw).find_first_of(" \t");
        if (!TakesText(Trim(raw).substr(0, firstSpace)))
            if (const auto semi = raw.find(';'); semi != std::string::npos)
                raw.erase(semi);
        const std::string line = Trim(raw);
        if (line.empty())
            continue;
        const auto space = line.find_first_of(" \t");
        const std::string word = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : Trim(line.substr(space));

        if (word == "title" || word == "subtitle" || word == "copyright" || word == "text") {
            CheckText(rest, lineNo);
            if (track)
                Fail(lineNo, word + " belongs before the first track");
            std::string& field = word == "title"       ? lesson.title
                                 : word == "subtitle"  ? lesson.subtitle
                                 : word == "copyright" ? lesson.copyright
                                                       : lesson.text;
            if (!field.empty() && word != "text")
                Fail(lineNo, word + " given twice");
            if (word == "text" && !field.empty())
                field += "\r\n";
            field += rest;
            // The lines of a song text make one text event, which the reader cuts like any.
            CheckText(field, lineNo);
        } else if (word == "tpq") {
            if (music)
                Fail(lineNo, "tpq belongs before the music");
            lesson.tpq = ParseNumber(rest, lineNo, "tpq");
            if (lesson.tpq < 24 || lesson.tpq > 32767 || lesson.tpq % 24 != 0)
                Fail(lineNo, "tpq must be a multiple of 24 up to 32767");
        } else if (word == "stage") {
            closeTrack(lineNo);
            if (!rest.empty())
                Fail(lineNo, "stage takes no value");
            if (lesson.stages > 0 && stageEnd == stageStart)
                Fail(lineNo, "the previous stage holds no music");
            stageStart = stageEnd;
            ++lesson.stages;
        } else if (word == "track") {
            closeTrack(lineNo);
            if (lesson.stages == 0)
                Fail(lineNo, "a track before the first stage");
            CheckText(rest, lineNo);
            Track t;
            t.name = rest;
            t.line = lineNo;
            t.stage = lesson.stages;
            t.start = stageStart;
            lesson.tracks.push_back(std::move(t));
            track = &lesson.tracks.back();
            reader.emplace(lesson, *track);
            reader->Now() = stageStart;
            music = true;
        } else if (!track) {
            Fail(lineNo, "unknown statement outside a track: \"" + word + "\"");
        } else if (word == "fingers") {
            CheckText(rest, lineNo);
            if (!track->fingeringName.empty())
                Fail(lineNo, "fingers given twice for this track");
            if (rest.empty())
                Fail(lineNo, "fingers needs a track name");
            track->fingeringName = rest;
            track->fingeringLine = lineNo;
        } else if (word == "time") {
            const auto slash = rest.find('/');
            if (slash == std::string::npos)
                Fail(lineNo, "expected a time signature such as 3/4");
            const int n = ParseNumber(Trim(rest.substr(0, slash)), lineNo, "the numerator");
            const int d = ParseNumber(Trim(rest.substr(slash + 1)), lineNo, "the denominator");
            int power = 0;
            while ((1 << power) < d && power < 6)
                ++power;
            if (n < 1 || n > 32 || (1 << power) != d || d > 32)
                Fail(lineNo, "unusable time signature " + rest);
            // Clocks per click: the beat, a dotted quarter in compound metres.
            const int clocks = (d == 8 && n % 3 == 0 && n > 3) ? 36 : 96 / d;
            MetaEvent e{reader->Now(),
                        0x58,
                        {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(power),
                         static_cast<std::uint8_t>(clocks), 8},
                        lineNo};
            AddMeta(lesson, e, "time signature");
            lesson.metres.push_back({reader->Now(), n, d, lineNo});
        } else if (word == "key") {
            std::istringstream in(rest);
            std::string tonic, mode, extra;
            in >> tonic >> mode >> extra;
            if (!extra.empty() || (mode != "major" && mode != "minor"))
                Fail(lineNo, "expected a key such as \"key Bb major\"");
            const int sharps = KeySharps(tonic, mode == "minor", lineNo);
            MetaEvent e{reader->Now(),
                        0x59,
                        {static_cast<std::uint8_t>(static_cast<std::int8_t>(sharps)),
                         static_cast<std::uint8_t>(mode == "minor" ? 1 : 0)},
                        lineNo};
            AddMeta(lesson, e, "key signature");
        } else if (word == "tempo") {
            const int bpm = ParseNumber(rest, lineNo, "the tempo");
            if (bpm < 20 || bpm > 300)
                Fail(lineNo, "tempo must be 20 to 300 quarter notes per minute");
            // Rounded down, so that 60,000,000 / micros gives back the tempo written (or a hair
            // above it) and no display shows 75.9 for 76.
            const auto micros = static_cast<std::uint32_t>(60000000 / bpm);
            MetaEvent e{reader->Now(),
                        0x51,
                        {static_cast<std::uint8_t>(micros >> 16),
                         static_cast<std::uint8_t>(micros >> 8), static_cast<std::uint8_t>(micros)},
                        lineNo};
            AddMeta(lesson, e, "tempo");
        } else if (word == "section") {
            CheckText(rest, lineNo);
            if (rest.empty())
                Fail(lineNo, "section needs a text");
            MetaEvent e{reader->Now(), 0x06, {rest.begin(), rest.end()}, lineNo};
            AddMeta(lesson, e, "section");
        } else {
            reader->ReadLine(line, lineNo);
        }
    }
    closeTrack(lineNo);
    if (lesson.stages == 0 || lesson.tracks.empty())
        Fail(lineNo, "no stage with a track");
    if (stageEnd == stageStart)
        Fail(lineNo, "the last stage holds no music");
    if (lesson.title.empty())
        Fail(1, "the lesson has no title");
}

// The measure length of a metre in ticks.
std::int64_t MeasureTicks(const Metre& m, int tpq) {
    return std::int64_t{tpq} * 4 * m.numerator / m.denominator;
}

void CheckMeasures(Lesson& lesson) {
    auto& metres = lesson.metres;
    std::stable_sort(metres.begin(), metres.end(),
                     [](const Metre& a, const Metre& b) { return a.time < b.time; });
    metres.erase(std::unique(metres.begin(), metres.end(),
                             [](const Metre& a, const Metre& b) { return a.time == b.time; }),
                 metres.end());
    if (metres.empty() || metres.front().time != 0)
        Fail(lesson.tracks.front().line, "the first stage needs a time signature at its start");
    for (const Metre& m : metres)
        if ((std::int64_t{lesson.tpq} * 4 * m.numerator) % m.denominator != 0)
            Fail(m.line, "measure is not a whole number of ticks");

    // Bar lines of the metre map: every tick at which a measure starts, up to the music's end.
    std::int64_t songEnd = 0;
    for (const Track& t : lesson.tracks)
        songEnd = std::max(songEnd, t.end);
    std::vector<std::int64_t> barLines;
    for (std::size_t i = 0; i < metres.size(); ++i) {
        const std::int64_t to = i + 1 < metres.size() ? metres[i + 1].time : songEnd;
        const std::int64_t length = MeasureTicks(metres[i], lesson.tpq);
        std::int64_t at = metres[i].time;
        for (; at < to; at += length)
            barLines.push_back(at);
        if (i + 1 < metres.size() && at != to)
            Fail(metres[i + 1].line, "time signature inside a measure");
        if (i + 1 == metres.size())
            barLines.push_back(at); // the bar line that closes the last measure
    }
    auto isBarLine = [&](std::int64_t t) {
        return std::binary_search(barLines.begin(), barLines.end(), t);
    };
    auto nextBarLine = [&](std::int64_t t) {
        return *std::upper_bound(barLines.begin(), barLines.end(), t);
    };
    for (const MetaEvent& e : lesson.meta)
        if (!isBarLine(e.time))
            Fail(e.line, "must stand on a bar line");

    for (const Track& t : lesson.tracks) {
        std::int64_t previous = t.start;
        for (const BarCheck& bar : t.bars) {
            if (bar.time == previous)
                continue; // an opening bar line, or one repeated at the start of a line
            const std::int64_t expected = nextBarLine(previous);
            if (bar.time != expected) {
                const std::int64_t diff = bar.time - expected;
                Fail(bar.line, "measure " + std::string(diff > 0 ? "too long" : "too short") +
                                   " by " + std::to_string(diff > 0 ? diff : -diff) + " ticks");
            }
            previous = bar.time;
        }
        if (t.bars.empty() || t.bars.back().time != t.end)
            Fail(t.line, "the track does not end on a bar line");
    }
    for (const Track& t : lesson.tracks)
        for (const Track& u : lesson.tracks)
            if (t.stage == u.stage && t.end != u.end)
                Fail(u.line, "the tracks of stage " + std::to_string(t.stage) +
                                 " do not end together (see line " + std::to_string(t.line) + ")");
    if (songEnd > 0xFFFFFF)
        Fail(lesson.tracks.back().line, "the lesson is longer than 24-bit times allow");
}

class ChunkWriter {
public:
    void Delta(std::int64_t time) {
        std::uint32_t delta = static_cast<std::uint32_t>(time - m_time);
        m_time = time;
        std::uint8_t bytes[4];
        int n = 0;
        bytes[n++] = delta & 0x7F;
        while ((delta >>= 7) != 0)
            bytes[n++] = static_cast<std::uint8_t>(0x80 | (delta & 0x7F));
        while (n > 0)
            m_data.push_back(bytes[--n]);
    }
    void Meta(std::int64_t time, int type, const std::vector<std::uint8_t>& data) {
        Delta(time);
        m_data.push_back(0xFF);
        m_data.push_back(static_cast<std::uint8_t>(type));
        m_data.push_back(static_cast<std::uint8_t>(data.size())); // at most 126
        m_data.insert(m_data.end(), data.begin(), data.end());
    }
    void Meta(std::int64_t time, int type, const std::string& text) {
        Meta(time, type, std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    void Channel(std::int64_t time, std::uint8_t status, std::uint8_t a, std::uint8_t b) {
        Delta(time);
        m_data.push_back(status);
        m_data.push_back(a);
        m_data.push_back(b);
    }
    void End(std::string& out) {
        Meta(m_time, 0x2F, std::vector<std::uint8_t>{});
        const auto n = static_cast<std::uint32_t>(m_data.size());
        out += "MTrk";
        for (int shift = 24; shift >= 0; shift -= 8)
            out += static_cast<char>((n >> shift) & 0xFF);
        out.append(m_data.begin(), m_data.end());
    }

private:
    std::vector<std::uint8_t> m_data;
    std::int64_t m_time = 0;
};

std::string WriteFile(const Lesson& lesson) {
    std::vector<const Track*> order;
    std::vector<Track> fingeringTracks;
    fingeringTracks.reserve(lesson.tracks.size());
    for (const Track& t : lesson.tracks) {
        order.push_back(&t);
        if (!t.fingeringName.empty()) {
            Track f;
            f.name = t.fingeringName;
            f.fingerings = t.fingerings;
            f.isFingering = true;
            fingeringTracks.push_back(std::move(f));
            order.push_back(&fingeringTracks.back());
        } else if (!t.fingerings.empty()) {
            Fail(t.line, "fingerings written but no \"fingers\" track named");
        }
    }
    if (order.size() + 1 > 250)
        Fail(lesson.tracks.back().line, "too many tracks");

    std::string out = "MThd";
    const std::uint16_t header[] = {1, static_cast<std::uint16_t>(order.size() + 1),
                                    static_cast<std::uint16_t>(lesson.tpq)};
    out += std::string("\0\0\0\6", 4);
    for (std::uint16_t v : header) {
        out += static_cast<char>(v >> 8);
        out += static_cast<char>(v & 0xFF);
    }

    ChunkWriter conductor;
    conductor.Meta(0, 0x03, lesson.title);
    if (!lesson.subtitle.empty())
        conductor.Meta(0, 0x03, lesson.subtitle);
    if (!lesson.copyright.empty())
        conductor.Meta(0, 0x02, lesson.copyright);
    if (!lesson.text.empty())
        conductor.Meta(0, 0x01, lesson.text);
    std::vector<MetaEvent> meta = lesson.meta;
    auto rank = [](int type) { return type == 0x58 ? 0 : type == 0x59 ? 1 : type == 0x51 ? 2 : 3; };
    std::stable_sort(meta.begin(), meta.end(), [&](const MetaEvent& a, const MetaEvent& b) {
        return a.time != b.time ? a.time < b.time : rank(a.type) < rank(b.type);
    });
    for (const MetaEvent& e : meta)
        conductor.Meta(e.time, e.type, e.data);
    conductor.End(out);

    for (const Track* t : order) {
        ChunkWriter chunk;
        chunk.Meta(0, 0x03, t->name);
        if (t->isFingering) {
            for (const Text& f : t->fingerings)
                chunk.Meta(f.time, 0x01, f.text);
        } else {
            // Note-offs before note-ons at one tick, so a repeated key pairs with its own start.
            struct Edge {
                std::int64_t time;
                bool on;
                int pitch;
                int velocity;
            };
            std::vector<Edge> edges;
            for (const Note& n : t->notes) {
                edges.push_back({n.time, true, n.pitch, n.velocity});
                edges.push_back({n.time + n.duration, false, n.pitch, 0});
            }
            std::stable_sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) {
                return a.time != b.time ? a.time < b.time : (!a.on && b.on);
            });
            for (const Edge& e : edges)
                chunk.Channel(e.time, e.on ? 0x90 : 0x80, static_cast<std::uint8_t>(e.pitch),
                              static_cast<std::uint8_t>(e.on ? e.velocity : 64));
        }
        chunk.End(out);
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: MakeLesson <source.lesson> <output.mav>\n");
        return 2;
    }
    try {
        g_path = argv[1];
        Lesson lesson;
        ReadSource(argv[1], lesson);
        CheckMeasures(lesson);
        const std::string bytes = WriteFile(lesson);
        const std::string temp = std::string(argv[2]) + ".part";
        {
            std::ofstream file(temp, std::ios::binary | std::ios::trunc);
            file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            if (!file)
                throw Failure{temp + ": cannot write"};
        }
        if (std::rename(temp.c_str(), argv[2]) != 0)
            throw Failure{std::string(argv[2]) + ": cannot write"};
    } catch (const Failure& f) {
        std::fprintf(stderr, "%s\n", f.message.c_str());
        return 1;
    }
    return 0;
}
