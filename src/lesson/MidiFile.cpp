#include "lesson/MidiFile.h"

#include "platform/Memory.h"
#include "platform/MessageBox.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace platform;

namespace {

constexpr const char* kErrorCaption = "File: Error";
constexpr const char* kWarningCaption = "File: Warning";

// The largest chunk the reader holds in memory at once.
constexpr std::uint32_t kMaxChunkBytes = 65534;
// Meta events of these lengths or more are cut (texts) or skipped (everything else).
constexpr std::uint32_t kMetaTooBig = 128;
constexpr std::uint32_t kMetaTextKept = 126;

// The messages of one file. A damaged file can hold the same fault thousands of times, each of
// which would be a modal box, so a warning is shown once per kind, with how often it came; the
// warnings come before the error that ends the reading, or after the last byte.
class FileMessages {
public:
    // `kind` tells warnings apart; the text shown is that of the kind's first warning.
    void Warning(const std::string& kind, const std::string& text) {
        for (Tally& tally : m_warnings) {
            if (tally.kind == kind) {
                ++tally.count;
                return;
            }
        }
        m_warnings.push_back({kind, text, 1});
    }
    void Warning(const char* text) { Warning(text, text); }

    void Error(const char* text) {
        Flush();
        MessageBox(text, kErrorCaption, MB_OK | MB_ICONERROR);
    }

    void Flush() {
        for (const Tally& tally : m_warnings) {
            const std::string shown =
                tally.count == 1 ? tally.text
                                 : tally.text + " (" + std::to_string(tally.count) + " times)";
            MessageBox(shown.c_str(), kWarningCaption, MB_OK | MB_ICONINFORMATION);
        }
        m_warnings.clear();
    }

private:
    struct Tally {
        std::string kind;
        std::string text;
        std::uint64_t count;
    };
    std::vector<Tally> m_warnings;
};

std::uint32_t BigEndian(const std::uint8_t* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool ReadExactly(std::FILE* file, void* buffer, std::size_t bytes) {
    return bytes == 0 || std::fread(buffer, 1, bytes, file) == bytes;
}

// A chunk's bytes, read only through bounds-checked calls.
class ChunkCursor {
public:
    ChunkCursor(const std::uint8_t* data, std::uint32_t size) : m_data(data), m_size(size) {}

    bool AtEnd() const { return m_pos >= m_size; }
    std::uint32_t Remaining() const { return m_size - m_pos; }

    bool Byte(std::uint8_t& out) {
        if (m_pos >= m_size)
            return false;
        out = m_data[m_pos++];
        return true;
    }

    // A variable-length quantity of at most 4 bytes (28 bits).
    bool Number(std::uint32_t& out) {
        out = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint8_t byte;
            if (!Byte(byte))
                return false;
            out = (out << 7) | (byte & 0x7F);
            if (!(byte & 0x80))
                return true;
        }
        return false;
    }

    bool Take(std::uint32_t count, const std::uint8_t*& out) {
        if (count > Remaining())
            return false;
        out = m_data + m_pos;
        m_pos += count;
        return true;
    }

private:
    const std::uint8_t* m_data;
    std::uint32_t m_size;
    std::uint32_t m_pos = 0;
};

// The chunk buffer: moveable global memory, locked while the chunk is read.
class ChunkBuffer {
public:
    explicit ChunkBuffer(FileMessages& messages) : m_messages(messages) {}
    ChunkBuffer(const ChunkBuffer&) = delete;
    ChunkBuffer& operator=(const ChunkBuffer&) = delete;
    ~ChunkBuffer() {
        if (m_handle) {
            GlobalUnlock(m_handle);
            GlobalFree(m_handle);
        }
    }

    bool Allocate(std::uint32_t bytes) {
        m_handle = GlobalAlloc(GMEM_MOVEABLE, bytes);
        if (!m_handle) {
            MessageBeep(MB_ICONERROR);
            m_messages.Error("File Data MemoryAlloc Failed");
            return false;
        }
        m_data = static_cast<std::uint8_t*>(GlobalLock(m_handle));
        if (!m_data) {
            m_messages.Error("File Data MemoryLock Failed");
            return false;
        }
        return true;
    }

    std::uint8_t* Data() const { return m_data; }

private:
    FileMessages& m_messages;
    HGLOBAL m_handle = nullptr;
    std::uint8_t* m_data = nullptr;
};

// Owns an unlisted track for the length of one chunk.
struct TrackDeleter {
    void operator()(TrackHeader* track) const { TrackFree(track); }
};
using OwnedTrack = std::unique_ptr<TrackHeader, TrackDeleter>;

// Inserts in time order, growing the track geometrically so that long tracks are read in linear
// time (the plain insertion grows by a fixed step).
bool InsertGrowing(TrackHeader* track, const TrackEvent& event) {
    if (track->count >= track->capacity) {
        std::uint64_t wanted = std::max<std::uint64_t>(std::uint64_t{track->capacity} * 2,
                                                       track->capacity + kTrackGrowStep);
        wanted = std::min<std::uint64_t>(wanted, 0x7FFFFFFF / sizeof(TrackEvent));
        if (!TrackGrow(track, static_cast<std::uint32_t>(wanted)))
            return false;
    }
    return TrackInsertEvent(track, &event) != 0;
}

TrackEvent MakeEvent(std::uint32_t time, EventKind kind) {
    TrackEvent event{};
    EventSetTime(&event, time);
    event.kind = kind;
    return event;
}

// The note-ons of one chunk that wait for their note-offs. They live in the pending note-on track
// in the order they arrive (times only grow within a chunk, so each one is appended); a queue per
// channel and key, linked through the otherwise unused duration and flags bytes, pairs a
// note-off with the earliest waiting note-on of its channel and key in constant time, as a scan
// of the pending track from its start would.
class PendingNotes {
public:
    PendingNotes(TrackHeader* track, FileMessages& messages)
        : m_track(track), m_messages(messages) {
        std::fill(std::begin(m_head), std::end(m_head), kNone);
        std::fill(std::begin(m_tail), std::end(m_tail), kNone);
    }

    bool Add(const TrackEvent& noteOn) {
        // Room taken by paired note-ons is reclaimed before the track grows, so it holds about
        // as many note-ons as are ever held at once.
        if (m_track->count >= m_track->capacity && m_waiting <= m_track->count / 2)
            Compact();
        if (!InsertGrowing(m_track, noteOn)) {
            m_messages.Error("InsertEvent failed in NoteOn Track");
            return false;
        }
        Link(m_track->count - 1);
        ++m_waiting;
        return true;
    }

    // Takes the earliest waiting note-on of the channel and key; false when there is none.
    bool Take(std::uint8_t status, std::uint8_t key, TrackEvent& noteOn) {
        const int queue = Queue(status, key);
        const std::uint32_t index = m_head[queue];
        if (index == kNone)
            return false;
        noteOn = m_track->events[index];
        m_track->events[index].reserved = kPaired;
        noteOn.reserved = 0;
        m_head[queue] = Next(index);
        if (m_head[queue] == kNone)
            m_tail[queue] = kNone;
        noteOn.duration = 0;
        noteOn.flags = 0;
        // Once nothing waits, the track's room is used again from its start.
        if (--m_waiting == 0)
            m_track->count = 0;
        return true;
    }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;
    static constexpr std::uint8_t kPaired = 1;

    // Moves the waiting note-ons to the front, in their order, and links their queues again.
    void Compact() {
        std::fill(std::begin(m_head), std::end(m_head), kNone);
        std::fill(std::begin(m_tail), std::end(m_tail), kNone);
        std::uint32_t kept = 0;
        for (std::uint32_t i = 0; i < m_track->count; ++i) {
            if (m_track->events[i].reserved == kPaired)
                continue;
            m_track->events[kept] = m_track->events[i];
            Link(kept);
            ++kept;
        }
        m_track->count = kept;
    }

    void Link(std::uint32_t index) {
        const TrackEvent& noteOn = m_track->events[index];
        SetNext(index, kNone);
        const int queue = Queue(noteOn.bytes[0], noteOn.bytes[1]);
        if (m_tail[queue] == kNone)
            m_head[queue] = index;
        else
            SetNext(m_tail[queue], index);
        m_tail[queue] = index;
    }

    static int Queue(std::uint8_t status, std::uint8_t key) {
        return ((status & 0x0F) << 7) | (key & 0x7F);
    }
    std::uint32_t Next(std::uint32_t index) const {
        return static_cast<std::uint32_t>(EventGetMeasure(&m_track->events[index]));
    }
    void SetNext(std::uint32_t index, std::uint32_t next) {
        EventSetMeasure(&m_track->events[index], static_cast<std::int32_t>(next));
    }

    TrackHeader* m_track;
    FileMessages& m_messages;
    std::uint32_t m_head[16 * 128];
    std::uint32_t m_tail[16 * 128];
    std::uint32_t m_waiting = 0;
};

class MidiFileReader {
public:
    MidiFileReader(std::FILE* file, TrackList* list, std::uint32_t firstNumber,
                   FileMessages& messages)
        : m_file(file), m_list(list), m_firstNumber(firstNumber), m_messages(messages) {}

    bool Read();

private:
    bool ReadHeader(std::uint16_t& format, std::uint16_t& tracks, std::uint16_t& division);
    bool CreateSpecialTracks();
    bool ReadChunk(TrackHeader* track);
    bool ReadEvent(ChunkCursor& cursor, TrackHeader* track, PendingNotes& pending);
    bool StoreChannelMessage(TrackHeader* track, PendingNotes& pending, std::uint8_t status,
                             std::uint8_t data1, std::uint8_t data2);
    bool StoreMeta(TrackHeader* track, std::uint8_t type, const std::uint8_t* data,
                   std::uint32_t length);
    bool StoreText(TrackHeader* track, const char* text, std::size_t length);
    bool StoreTrackName(TrackHeader* track, const char* text, std::size_t length);
    bool StoreTextEvent(TrackHeader* target, EventKind kind, const char* text, std::size_t length,
                        const char* allocFailure, const char* insertFailure);
    bool StoreMetaEvent(TrackHeader* target, const TrackEvent& event, const char* insertFailure);
    bool CheckTime();

    std::FILE* m_file;
    TrackList* m_list;
    std::uint32_t m_firstNumber;
    FileMessages& m_messages;
    TrackHeader* m_tempo = nullptr;
    TrackHeader* m_metre = nullptr;
    TrackHeader* m_markers = nullptr;
    TrackHeader* m_keys = nullptr;
    // Running status carries from track to track within one file, never from file to file.
    std::uint8_t m_runningStatus = 0;
    // Absolute time of the current track in ticks; wider than an event time so that an overflow
    // of the 24-bit field is seen rather than wrapped.
    std::uint64_t m_time = 0;
};

bool MidiFileReader::Read() {
    std::uint16_t format = 0;
    std::uint16_t trackCount = 0;
    std::uint16_t division = 0;
    if (!ReadHeader(format, trackCount, division))
        return false;
    if (format == 0 && trackCount != 1)
        return false;
    // Track numbers from kLastFileTrack + 1 on belong to the special tracks.
    if (trackCount > 0 && std::uint64_t{m_firstNumber} + trackCount > kLastFileTrack + 1)
        return false;
    if (division & 0x8000) {
        m_messages.Error("Cannot Read Time Code / SMPTE file");
        return false;
    }
    // Every later measure computation divides by it.
    if (division == 0)
        return false;
    m_list->ticksPerQuarter = division;

    if (!CreateSpecialTracks())
        return false;

    TrackHeader* track = nullptr;
    for (std::uint32_t i = 0; i < trackCount; ++i) {
        track = TrackAlloc(kTrackInitialCapacity);
        if (!track)
            return false;
        track->number = m_firstNumber + i;
        track->kind = TrackKind::Notes;
        TrackListInsert(m_list, track);
        if (!ReadChunk(track))
            return false;
    }
    if (track && track->count == 0 && !track->TrackName && !track->reservedText &&
        !track->InstrName) {
        TrackListRemove(m_list, track);
        TrackFree(track);
    }
    return true;
}

bool MidiFileReader::ReadHeader(std::uint16_t& format, std::uint16_t& tracks,
                                std::uint16_t& division) {
    std::uint8_t bytes[14];
    if (!ReadExactly(m_file, bytes, sizeof bytes))
        return false;
    if (std::memcmp(bytes, "MThd", 4) != 0 || BigEndian(bytes + 4, 4) != 6)
        return false;
    format = static_cast<std::uint16_t>(BigEndian(bytes + 8, 2));
    tracks = static_cast<std::uint16_t>(BigEndian(bytes + 10, 2));
    division = static_cast<std::uint16_t>(BigEndian(bytes + 12, 2));
    return true;
}

bool MidiFileReader::CreateSpecialTracks() {
    struct Special {
        std::uint32_t number;
        TrackKind kind;
        TrackHeader** slot;
    };
    const Special specials[] = {
        {TempoTrack, TrackKind::Tempo, &m_tempo},
        {MetreTrack, TrackKind::Metre, &m_metre},
        {MarkerTrack, TrackKind::Marker, &m_markers},
        {KeySigTrack, TrackKind::KeySig, &m_keys},
    };
    for (const Special& special : specials) {
        TrackHeader* track = TrackListFind(m_list, special.number);
        if (!track) {
            track = TrackAlloc(kTrackInitialCapacity);
            if (!track)
                return false;
            track->number = special.number;
            track->kind = special.kind;
            TrackListInsert(m_list, track);
        }
        *special.slot = track;
    }
    return true;
}

bool MidiFileReader::ReadChunk(TrackHeader* track) {
    std::uint8_t head[8];
    if (!ReadExactly(m_file, head, sizeof head) || std::memcmp(head, "MTrk", 4) != 0)
        return false;
    const std::uint32_t length = BigEndian(head + 4, 4);
    // Checked before anything is allocated: the length is the file's word, not yet a size.
    if (length > kMaxChunkBytes) {
        m_messages.Error("File Chunk Data too big");
        return false;
    }
    ChunkBuffer buffer(m_messages);
    if (!buffer.Allocate(length))
        return false;
    if (!ReadExactly(m_file, buffer.Data(), length))
        return false;

    OwnedTrack pendingTrack(TrackAlloc(kNoteOnTrackCapacity));
    if (!pendingTrack)
        return false;
    pendingTrack->number = NoteOnTrack;
    pendingTrack->kind = TrackKind::Notes;
    auto pending = std::make_unique<PendingNotes>(pendingTrack.get(), m_messages);

    m_time = 0;
    ChunkCursor cursor(buffer.Data(), length);
    while (!cursor.AtEnd()) {
        if (!ReadEvent(cursor, track, *pending))
            return false;
    }
    // Note-ons still waiting are dropped with the pending track.
    return true;
}

bool MidiFileReader::CheckTime() {
    return m_time <= kMaxEventTime;
}

bool MidiFileReader::ReadEvent(ChunkCursor& cursor, TrackHeader* track, PendingNotes& pending) {
    std::uint32_t delta = 0;
    std::uint8_t lead = 0;
    if (!cursor.Number(delta) || !cursor.Byte(lead))
        return false;
    m_time += delta;

    if (lead == 0xFF) {
        std::uint8_t type = 0;
        std::uint32_t length = 0;
        const std::uint8_t* data = nullptr;
        if (!cursor.Byte(type) || !cursor.Number(length) || !cursor.Take(length, data))
            return false;
        return StoreMeta(track, type, data, length);
    }
    if (lead >= 0xF0) {
        std::uint32_t length = 0;
        const std::uint8_t* data = nullptr;
        return cursor.Number(length) && cursor.Take(length, data);
    }

    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    if (lead & 0x80) {
        status = lead;
        m_runningStatus = lead;
        if (!cursor.Byte(data1))
            return false;
    } else {
        // A data byte before any status byte belongs to no message.
        if (m_runningStatus == 0)
            return true;
        status = m_runningStatus;
        data1 = lead;
    }
    std::uint8_t data2 = 0;
    const std::uint8_t type = status & 0xF0;
    if (type != 0xC0 && type != 0xD0 && !cursor.Byte(data2))
        return false;
    // Data bytes are 7-bit; a stray high bit must not reach the pitch and velocity tables.
    return StoreChannelMessage(track, pending, status, data1 & 0x7F, data2 & 0x7F);
}

bool MidiFileReader::StoreChannelMessage(TrackHeader* track, PendingNotes& pending,
                                         std::uint8_t status, std::uint8_t data1,
                                         std::uint8_t data2) {
    if (!CheckTime())
        return false;
    const auto time = static_cast<std::uint32_t>(m_time);
    const std::uint8_t type = status & 0xF0;
    const bool noteOff = type == 0x80 || (type == 0x90 && data2 == 0);

    if (type == 0x90 && !noteOff) {
        TrackEvent noteOn = MakeEvent(time, EventKind::Midi);
        noteOn.bytes[0] = status;
        noteOn.bytes[1] = data1;
        noteOn.bytes[2] = data2;
        return pending.Add(noteOn);
    }
    if (noteOff) {
        TrackEvent note;
        const auto noteOnStatus = static_cast<std::uint8_t>(0x90 | (status & 0x0F));
        if (!pending.Take(noteOnStatus, data1, note)) {
            m_messages.Warning("Unpaired NoteOff in Event Stream");
            return true;
        }
        // A note held longer than the 16-bit duration field can say keeps the longest duration.
        const std::uint32_t duration = time - EventGetTime(&note);
        note.duration = static_cast<std::uint16_t>(std::min<std::uint32_t>(duration, 0xFFFF));
        if (!InsertGrowing(track, note)) {
            m_messages.Error("InsertEvent failed in Track");
            return false;
        }
        return true;
    }
    TrackEvent event = MakeEvent(time, EventKind::Midi);
    event.bytes[0] = status;
    event.bytes[1] = data1;
    event.bytes[2] = (type == 0xC0 || type == 0xD0) ? 0 : data2;
    if (!InsertGrowing(track, event)) {
        m_messages.Error("Non-note InsertEvent failed in MIDI Track");
        return false;
    }
    return true;
}

bool MidiFileReader::StoreMeta(TrackHeader* track, std::uint8_t type, const std::uint8_t* data,
                               std::uint32_t length) {
    const bool keptText = type == 2 || type == 3 || type == 4 || type == 6;
    if (length >= kMetaTooBig) {
        if (!keptText) {
            char warning[64];
            std::snprintf(warning, sizeof warning, "MIDI File Meta event %X\ntoo big: %d bytes",
                          static_cast<unsigned>(type), static_cast<int>(length));
            m_messages.Warning("meta too big " + std::to_string(type), warning);
            return true;
        }
        length = kMetaTextKept;
    }
    const char* text = reinterpret_cast<const char*>(data);
    const std::size_t textLength =
        std::find(data, data + length, std::uint8_t{0}) - data; // up to the first zero byte

    // Events of these types are stored at their time; the ignored ones may lie anywhere.
    const bool timed = type == 1 || type == 6 || type == 0x51 || type == 0x58 || type == 0x59;
    if (timed && !CheckTime())
        return false;
    const auto time = static_cast<std::uint32_t>(m_time);

    switch (type) {
    case 1:
        return StoreText(track, text, textLength);
    case 2:
        if (m_list->Copyright) {
            m_messages.Warning("Additional Copyright string ignored");
            return true;
        }
        m_list->Copyright = TrackTextNew(text, textLength);
        if (!m_list->Copyright) {
            m_messages.Error("Memory alloc fail for Copyright");
            return false;
        }
        return true;
    case 3:
        return StoreTrackName(track, text, textLength);
    case 4:
        if (track->InstrName) {
            m_messages.Warning("InstrName already allocated");
            return true;
        }
        track->InstrName = TrackTextNew(text, textLength);
        if (!track->InstrName) {
            m_messages.Error("Memory alloc fail for InstrName event");
            return false;
        }
        return true;
    case 6:
        return StoreTextEvent(m_markers, EventKind::Marker, text, textLength,
                              "Memory alloc fail for Marker event",
                              "InsertEvent failed in Marker Track");
    // A meta event shorter than its type needs is ignored rather than read into the next event.
    case 0x20:
        if (length >= 1)
            track->channel = static_cast<std::uint8_t>(std::min(data[0] + 1, 16));
        return true;
    case 0x51: {
        if (length < 3)
            return true;
        TrackEvent event = MakeEvent(time, EventKind::Tempo);
        event.value = BigEndian(data, 3);
        return StoreMetaEvent(m_tempo, event, "InsertEvent failed in Tempo Track");
    }
    case 0x58: {
        if (length < 4)
            return true;
        TrackEvent event = MakeEvent(time, EventKind::TimeSig);
        std::memcpy(event.bytes, data, 4);
        return StoreMetaEvent(m_metre, event, "InsertEvent failed in Metre Track");
    }
    case 0x59: {
        if (length < 2)
            return true;
        TrackEvent event = MakeEvent(time, EventKind::KeySig);
        std::memcpy(event.bytes, data, 2);
        return StoreMetaEvent(m_keys, event, "InsertEvent failed in KeySig Track");
    }
    default:
        return true;
    }
}

bool MidiFileReader::StoreText(TrackHeader* track, const char* text, std::size_t length) {
    if (track->number != 0)
        return StoreTextEvent(track, EventKind::Text, text, length,
                              "Memory alloc fail for Fingering event",
                              "InsertEvent failed in Fingering Track");
    // The first chunk's texts make up the song text.
    char* old = m_list->songText;
    if (!old) {
        m_list->songText = TrackTextNew(text, length);
        if (!m_list->songText) {
            m_messages.Error("Memory alloc fail for Text");
            return false;
        }
        return true;
    }
    std::size_t oldLength = std::strlen(old);
    const bool lineFeedEnd = oldLength > 1 && old[oldLength - 1] == '\n';
    if (lineFeedEnd)
        --oldLength;
    const std::size_t joined = oldLength + (lineFeedEnd ? 2 : 0) + length;
    char* grown = TrackTextNew(nullptr, joined);
    if (!grown) {
        m_messages.Error("Memory alloc fail for Text");
        return false;
    }
    std::memcpy(grown, old, oldLength);
    char* end = grown + oldLength;
    if (lineFeedEnd) {
        *end++ = '\r';
        *end++ = '\n';
    }
    std::memcpy(end, text, length);
    grown[joined] = '\0';
    TrackTextFree(old);
    m_list->songText = grown;
    return true;
}

bool MidiFileReader::StoreTrackName(TrackHeader* track, const char* text, std::size_t length) {
    if (track->number == 0) {
        char** slot = !m_list->Title      ? &m_list->Title
                      : !m_list->SubTitle ? &m_list->SubTitle
                                          : nullptr;
        if (!slot)
            return true;
        *slot = TrackTextNew(text, length);
        if (!*slot) {
            m_messages.Error(slot == &m_list->Title ? "Memory alloc fail for Title"
                                                    : "Memory alloc fail for SubTitle");
            return false;
        }
        return true;
    }
    if (track->TrackName) {
        m_messages.Warning("TrackName already allocated");
        return true;
    }
    track->TrackName = TrackTextNew(text, length);
    if (!track->TrackName) {
        m_messages.Error("Memory alloc fail for TrackName");
        return false;
    }
    return true;
}

bool MidiFileReader::StoreTextEvent(TrackHeader* target, EventKind kind, const char* text,
                                    std::size_t length, const char* allocFailure,
                                    const char* insertFailure) {
    TrackEvent event = MakeEvent(static_cast<std::uint32_t>(m_time), kind);
    event.text = TrackTextNew(text, length);
    if (!event.text) {
        m_messages.Error(allocFailure);
        return false;
    }
    if (!InsertGrowing(target, event)) {
        TrackTextFree(event.text);
        m_messages.Error(insertFailure);
        return false;
    }
    return true;
}

bool MidiFileReader::StoreMetaEvent(TrackHeader* target, const TrackEvent& event,
                                    const char* insertFailure) {
    if (!InsertGrowing(target, event)) {
        m_messages.Error(insertFailure);
        return false;
    }
    return true;
}

} // namespace

int ReadMidiFile(const char* path, TrackList* list, std::uint32_t firstNumber) {
    if (!path || !list)
        return 0;
    File file(std::fopen(path, "rb"));
    if (!file)
        return 0;
    FileMessages messages;
    MidiFileReader reader(file.get(), list, firstNumber, messages);
    if (!reader.Read()) {
        file.reset();
        messages.Error("Error reading file");
        return 0;
    }
    file.reset();
    messages.Flush();
    return 1;
}
