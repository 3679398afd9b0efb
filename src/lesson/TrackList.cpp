#include "lesson/TrackList.h"

#include "platform/MessageBox.h"

#include <atomic>
#include <cstring>

using namespace platform;

namespace {

constexpr unsigned kTrackMemFlags = GMEM_MOVEABLE | GMEM_SHARE | GMEM_ZEROINIT;

void TrackError(const char* text, const char* caption = "Mavon: Error") {
    MessageBox(text, caption, MB_OK | MB_ICONERROR);
}

// The sequencer's timer thread reads a playing track's mute, output and channel bytes; the
// program may change them meanwhile.
void StoreShared(std::uint8_t& field, std::uint8_t value) {
    std::atomic_ref<std::uint8_t>(field).store(value, std::memory_order_relaxed);
}

bool HasEvents(const TrackHeader* track) {
    return track && track->events && track->count > 0;
}

// Kinds whose payload is a heap string owned by the track.
bool HoldsText(const TrackEvent& event) {
    return event.kind == EventKind::Marker || event.kind == EventKind::Text;
}

std::uint32_t TimeOf(const TrackHeader* track, std::uint32_t index) {
    return EventGetTime(&track->events[index]);
}

void CopyOut(const TrackHeader* track, std::uint32_t index, TrackEvent* event) {
    if (event)
        *event = track->events[index];
}

std::uint8_t ChannelByte(int value) {
    auto byte = static_cast<std::uint8_t>(value);
    return byte > 16 ? 16 : byte;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Event fields

std::uint32_t EventGetTime(const TrackEvent* event) {
    if (!event)
        return 0;
    return static_cast<std::uint32_t>(event->timeLow) |
           (static_cast<std::uint32_t>(event->timeHigh) << 16);
}

void EventSetTime(TrackEvent* event, std::uint32_t ticks) {
    if (!event)
        return;
    event->timeLow = static_cast<std::uint16_t>(ticks & 0xFFFF);
    event->timeHigh = static_cast<std::uint8_t>((ticks >> 16) & 0xFF);
}

void EventSetStatus(TrackEvent* event, std::uint8_t status) {
    if (!event)
        return;
    event->bytes[0] = static_cast<std::uint8_t>((status & 0xF0) | (event->bytes[0] & 0x0F));
}

// ---------------------------------------------------------------------------------------------
// Texts
//
// A text is one heap block: its own handle first, then the bytes, so that the string alone is
// enough to free it.

char* TrackTextNew(const char* bytes, std::size_t length) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, sizeof(HGLOBAL) + length + 1);
    if (!block)
        return nullptr;
    auto* base = static_cast<char*>(GlobalLock(block));
    if (!base) {
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(base, &block, sizeof block);
    char* text = base + sizeof(HGLOBAL);
    if (bytes && length)
        std::memcpy(text, bytes, length);
    else if (length)
        std::memset(text, 0, length);
    text[length] = '\0';
    return text;
}

char* TrackTextCopy(const char* text) {
    return text ? TrackTextNew(text, std::strlen(text)) : nullptr;
}

void TrackTextFree(char* text) {
    if (!text)
        return;
    HGLOBAL block;
    std::memcpy(&block, text - sizeof(HGLOBAL), sizeof block);
    GlobalUnlock(block);
    GlobalFree(block);
}

// ---------------------------------------------------------------------------------------------
// Track memory

TrackHeader* TrackAlloc(std::uint32_t capacity) {
    HGLOBAL headerHandle = GlobalAlloc(kTrackMemFlags, sizeof(TrackHeader));
    if (!headerHandle) {
        TrackError("Track Alloc failed");
        return nullptr;
    }
    auto* track = static_cast<TrackHeader*>(GlobalLock(headerHandle));
    if (!track) {
        GlobalFree(headerHandle);
        TrackError("Track Alloc - failed to lock");
        return nullptr;
    }
    HGLOBAL eventsHandle =
        GlobalAlloc(kTrackMemFlags, static_cast<std::size_t>(capacity) * sizeof(TrackEvent));
    if (!eventsHandle) {
        GlobalUnlock(headerHandle);
        GlobalFree(headerHandle);
        TrackError("Track Alloc - events alloc failed");
        return nullptr;
    }
    auto* events = static_cast<TrackEvent*>(GlobalLock(eventsHandle));
    if (!events) {
        GlobalFree(eventsHandle);
        GlobalUnlock(headerHandle);
        GlobalFree(headerHandle);
        TrackError("Track Alloc - events lock failed", "Error");
        return nullptr;
    }
    std::memset(static_cast<void*>(track), 0, sizeof *track);
    track->eventsLocked = 1;
    track->capacity = static_cast<std::uint32_t>(GlobalSize(eventsHandle) / sizeof(TrackEvent));
    track->events = events;
    track->eventsHandle = eventsHandle;
    track->headerHandle = headerHandle;
    track->programEvent.bytes[0] = 0xC0;
    return track;
}

int TrackLock(TrackHeader* track) {
    if (!track)
        return 0;
    if (track->eventsLocked == 0) {
        auto* events = static_cast<TrackEvent*>(GlobalLock(track->eventsHandle));
        if (!events) {
            track->eventsLocked = 0;
            TrackError("Track lock failed");
            return 0;
        }
        track->events = events;
    }
    track->eventsLocked = 1;
    return 1;
}

int TrackFree(TrackHeader* track) {
    if (!track)
        return 0;
    TrackTextFree(track->TrackName);
    TrackTextFree(track->reservedText);
    TrackTextFree(track->InstrName);
    // Every marker and text event owns its string, whatever kind of track holds it, so a copy
    // made into another kind of track is freed too.
    if (track->events) {
        for (std::uint32_t i = 0; i < track->count; ++i) {
            if (HoldsText(track->events[i]))
                TrackTextFree(track->events[i].text);
        }
    }
    GlobalUnlock(track->eventsHandle);
    GlobalFree(track->eventsHandle);
    HGLOBAL headerHandle = track->headerHandle;
    GlobalUnlock(headerHandle);
    GlobalFree(headerHandle);
    return 1;
}

int TrackGrow(TrackHeader* track, std::uint32_t capacity) {
    if (!track)
        return 0;
    if (capacity < track->capacity)
        return 1;
    GlobalUnlock(track->eventsHandle);
    HGLOBAL grown =
        GlobalReAlloc(track->eventsHandle, static_cast<std::size_t>(capacity) * sizeof(TrackEvent),
                      GMEM_MOVEABLE | GMEM_ZEROINIT);
    bool ok = grown != nullptr;
    if (grown)
        track->eventsHandle = grown;
    // The block is locked again whether or not it grew: a failed resize leaves it as it was.
    track->eventsLocked = 0;
    if (!TrackLock(track))
        return 0;
    if (!ok) {
        TrackError("Out of Memory");
        return 0;
    }
    track->capacity =
        static_cast<std::uint32_t>(GlobalSize(track->eventsHandle) / sizeof(TrackEvent));
    return 1;
}

int TrackSetKind(TrackHeader* track, TrackKind kind) {
    if (!track)
        return 0;
    track->kind = kind;
    return 1;
}

int TrackSetChannel(TrackHeader* track, int value) {
    if (!track)
        return 0;
    StoreShared(track->channel, ChannelByte(value));
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Editing

int TrackInsertEvent(TrackHeader* track, const TrackEvent* event) {
    if (!track || !event || !track->events)
        return 0;
    if (track->count >= track->capacity && !TrackGrow(track, track->capacity + kTrackGrowStep))
        return 0;
    const std::uint32_t time = EventGetTime(event);
    std::uint32_t slot = track->count;
    while (slot > 0 && TimeOf(track, slot - 1) > time)
        --slot;
    if (slot < track->count)
        std::memmove(static_cast<void*>(&track->events[slot + 1]), &track->events[slot],
                     (track->count - slot) * sizeof(TrackEvent));
    track->events[slot] = *event;
    track->cursor = slot;
    ++track->count;
    track->done = 0;
    return 1;
}

int TrackDeleteEvent(TrackHeader* track) {
    if (!HasEvents(track))
        return 0;
    const std::uint32_t last = track->count - 1;
    const std::uint32_t index = track->cursor >= last ? last : track->cursor;
    if (index < last)
        std::memmove(static_cast<void*>(&track->events[index]), &track->events[index + 1],
                     (last - index) * sizeof(TrackEvent));
    std::memset(static_cast<void*>(&track->events[last]), 0, sizeof(TrackEvent));
    --track->count;
    if (index == last)
        track->cursor = last > 0 ? last - 1 : 0;
    else
        track->cursor = index;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Track analysis

int TrackSingleChannel(TrackHeader* track, int* channelPlusOne) {
    if (channelPlusOne)
        *channelPlusOne = 0;
    if (!HasEvents(track))
        return 0;
    int channel = -1;
    for (std::uint32_t i = 0; i < track->count; ++i) {
        const TrackEvent& event = track->events[i];
        if (event.kind != EventKind::Midi)
            continue;
        const std::uint8_t status = event.bytes[0];
        if (status < 0x90 || status > 0xEF)
            continue;
        const int own = status & 0x0F;
        if (channel < 0)
            channel = own;
        else if (channel != own)
            return 0;
    }
    if (channelPlusOne)
        *channelPlusOne = (channel < 0 ? 0 : channel) + 1;
    return 1;
}

int TrackFirstProgramChange(TrackHeader* track, TrackEvent* event) {
    if (!HasEvents(track))
        return 0;
    for (std::uint32_t i = 0; i < track->count && TimeOf(track, i) == 0; ++i) {
        const TrackEvent& candidate = track->events[i];
        if (candidate.kind == EventKind::Midi && (candidate.bytes[0] & 0xF0) == 0xC0) {
            CopyOut(track, i, event);
            return 1;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// List

int TrackListInit(TrackList* list) {
    if (!list)
        return 0;
    list->first = nullptr;
    list->reserved = nullptr;
    list->last = nullptr;
    list->count = 0;
    list->Title = nullptr;
    list->SubTitle = nullptr;
    list->Copyright = nullptr;
    list->songText = nullptr;
    return 1;
}

TrackHeader* TrackListInsert(TrackList* list, TrackHeader* track) {
    if (!list)
        return nullptr;
    if (!track)
        return list->first;
    TrackHeader* before = list->first;
    while (before && before->number < track->number)
        before = before->next;
    if (!before) {
        track->next = nullptr;
        track->previous = list->last;
        if (list->last)
            list->last->next = track;
        else
            list->first = track;
        list->last = track;
    } else {
        track->next = before;
        track->previous = before->previous;
        if (before->previous)
            before->previous->next = track;
        else
            list->first = track;
        before->previous = track;
    }
    ++list->count;
    return list->first;
}

TrackHeader* TrackListRemove(TrackList* list, TrackHeader* track) {
    if (!list)
        return nullptr;
    // A track that is not linked into this list is left alone.
    if (!track || (track->previous == nullptr && list->first != track))
        return list->first;
    const std::uint16_t countBefore = list->count;
    if (track->previous)
        track->previous->next = track->next;
    else
        list->first = track->next;
    if (track->next)
        track->next->previous = track->previous;
    else
        list->last = track->previous;
    track->next = nullptr;
    track->previous = nullptr;
    if (list->count > 0)
        --list->count;
    if (!list->first && countBefore != 1) {
        list->count = 0;
        TrackError("Track count error", "Error");
    }
    return list->first;
}

TrackHeader* TrackListFind(TrackList* list, std::uint32_t number) {
    if (!list || !list->first)
        return nullptr;
    // The list is in order of number (TrackListInsert), so the walk starts from the nearer end:
    // the metre, tempo, key and marker tracks that every measure's lookups want lie last, behind
    // all of a long lesson's stage tracks.
    const std::uint32_t low = list->first->number;
    const std::uint32_t high = list->last->number;
    if (number < low || number > high)
        return nullptr;
    if (number - low <= high - number) {
        for (TrackHeader* track = list->first; track && track->number <= number;
             track = track->next) {
            if (track->number == number)
                return track;
        }
        return nullptr;
    }
    TrackHeader* track = list->last;
    while (track && track->number > number)
        track = track->previous;
    if (!track || track->number != number)
        return nullptr;
    // The first of several tracks with the number.
    while (track->previous && track->previous->number == number)
        track = track->previous;
    return track;
}

int TrackListFree(TrackList* list) {
    if (!list)
        return 0;
    while (TrackHeader* track = list->first) {
        if (track->eventsLocked == 0)
            TrackLock(track);
        TrackListRemove(list, track);
        TrackFree(track);
    }
    TrackTextFree(list->Title);
    TrackTextFree(list->SubTitle);
    TrackTextFree(list->Copyright);
    TrackTextFree(list->songText);
    TrackListInit(list);
    return 1;
}

int TrackListReplace(TrackList* list, std::uint32_t number, TrackKind kind) {
    if (!list)
        return 0;
    if (TrackHeader* old = TrackListFind(list, number)) {
        if (old->eventsLocked == 0)
            TrackLock(old);
        TrackListRemove(list, old);
        TrackFree(old);
    }
    TrackHeader* track = TrackAlloc(kTrackInitialCapacity);
    if (!track)
        return 0;
    track->number = number;
    track->kind = kind;
    TrackListInsert(list, track);
    return 1;
}

int TrackListCopyTrack(TrackList* list, std::uint32_t number, TrackHeader* source) {
    if (!list || !source)
        return 0;
    TrackHeader* target = TrackListFind(list, number);
    if (!target) {
        target = TrackAlloc(source->count + kTrackGrowStep);
        if (!target)
            return 0;
        target->number = number;
        target->kind = TrackKind::Notes;
        TrackListInsert(list, target);
    } else if (target->capacity - target->count < source->count) {
        if (!TrackGrow(target, target->capacity + source->count + kTrackGrowStep))
            return 0;
    }
    TrackEvent event;
    int isLast = 0;
    if (!TrackFirstEvent(source, &event, &isLast))
        return 1;
    for (;;) {
        // The copy owns a text of its own: both tracks free theirs.
        if (HoldsText(event) && event.text) {
            event.text = TrackTextCopy(event.text);
            if (!event.text) {
                TrackError("Out of Memory");
                return 0;
            }
        }
        if (!TrackInsertEvent(target, &event)) {
            if (HoldsText(event))
                TrackTextFree(event.text);
            return 0;
        }
        if (isLast)
            break;
        TrackNextEvent(source, &event, &isLast);
    }
    return 1;
}

int TrackListGetInfo(TrackList* list, TrackListInfo* info, int recount) {
    if (!list)
        return 0;
    if (recount) {
        std::int32_t notes = 0;
        for (TrackHeader* track = list->first; track; track = track->next) {
            if (track->kind == TrackKind::Notes && track->number != 0)
                ++notes;
        }
        list->noteTracks = notes;
    }
    if (info) {
        info->ticksPerQuarter = list->ticksPerQuarter;
        info->noteTracks = list->noteTracks;
    }
    return 1;
}

std::int32_t TrackListGetTicksPerQuarter(const TrackList* list) {
    return list ? list->ticksPerQuarter : 0;
}

int TrackListGetTexts(const TrackList* list, TrackListTexts* texts) {
    if (!list || !texts)
        return 0;
    texts->Title = list->Title;
    texts->SubTitle = list->SubTitle;
    texts->Copyright = list->Copyright;
    texts->songText = list->songText;
    return 1;
}

int TrackListSetMute(TrackList* list, std::uint32_t number, int on) {
    TrackHeader* track = TrackListFind(list, number);
    if (!track)
        return 0;
    StoreShared(track->mute, on ? 1 : 0);
    return 1;
}

int TrackListMuteAll(TrackList* list) {
    if (!list)
        return 0;
    for (TrackHeader* track = list->first; track; track = track->next) {
        if (track->kind == TrackKind::Notes)
            StoreShared(track->mute, 1);
    }
    return 1;
}

int TrackListSetChannel(TrackList* list, std::uint32_t number, int value) {
    return TrackSetChannel(TrackListFind(list, number), value);
}

int TrackListSetPort(TrackList* list, std::uint32_t number, int deviceIndex) {
    TrackHeader* track = TrackListFind(list, number);
    if (!track)
        return 0;
    StoreShared(track->device, static_cast<std::uint8_t>(deviceIndex));
    return 1;
}

int TrackListDetectChannels(TrackList* list) {
    if (!list)
        return 0;
    for (TrackHeader* track = list->first; track; track = track->next) {
        int channel = 0;
        if (track->kind == TrackKind::Notes && TrackSingleChannel(track, &channel))
            StoreShared(track->channel, ChannelByte(channel));
    }
    return 1;
}

int TrackListReadPrograms(TrackList* list) {
    if (!list)
        return 0;
    for (TrackHeader* track = list->first; track; track = track->next) {
        TrackEvent program;
        if (track->kind == TrackKind::Notes && TrackFirstProgramChange(track, &program)) {
            track->programEvent = program;
            track->program = static_cast<std::uint8_t>(program.bytes[1] + 1);
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Cursor

int TrackFirstEvent(TrackHeader* track, TrackEvent* event, int* isLast) {
    if (!HasEvents(track))
        return 0;
    track->cursor = 0;
    CopyOut(track, 0, event);
    if (isLast)
        *isLast = track->count == 1 ? 1 : 0;
    return 1;
}

int TrackNextEvent(TrackHeader* track, TrackEvent* event, int* isLast) {
    if (!HasEvents(track))
        return 0;
    const std::uint32_t last = track->count - 1;
    int atLast = 1;
    if (track->count == 1) {
        track->cursor = 0;
    } else if (track->cursor < last) {
        ++track->cursor;
        atLast = track->cursor == last ? 1 : 0;
    } else {
        track->cursor = last;
    }
    CopyOut(track, track->cursor, event);
    if (isLast)
        *isLast = atLast;
    return 1;
}

int TrackCurrentEvent(TrackHeader* track, TrackEvent* event) {
    return TrackCurrentEventIndex(track, event, nullptr);
}

int TrackCurrentEventIndex(TrackHeader* track, TrackEvent* event, std::uint32_t* index) {
    if (!HasEvents(track))
        return 0;
    if (track->cursor >= track->count) {
        track->cursor = track->count;
        return 0;
    }
    CopyOut(track, track->cursor, event);
    if (index)
        *index = track->cursor;
    return 1;
}

int TrackEventAt(TrackHeader* track, std::uint32_t index, TrackEvent* event) {
    if (!HasEvents(track) || index >= track->count)
        return 0;
    CopyOut(track, index, event);
    return 1;
}

int TrackAdvance(TrackHeader* track) {
    if (!HasEvents(track) || track->cursor >= track->count)
        return 0;
    ++track->cursor;
    return 1;
}

int TrackNextNoteOn(TrackHeader* track) {
    if (!HasEvents(track) || track->cursor >= track->count)
        return 0;
    while (++track->cursor < track->count) {
        if (EventIsNoteOn(&track->events[track->cursor]))
            return 1;
    }
    return 0;
}

int TrackFindEvent(TrackHeader* track, const TrackEvent* key) {
    if (!track || !key)
        return 0;
    track->cursor = 0;
    if (!HasEvents(track))
        return 0;
    for (std::uint32_t i = 0; i < track->count; ++i) {
        const TrackEvent& event = track->events[i];
        if (event.kind == EventKind::Midi && event.bytes[0] == key->bytes[0] &&
            event.bytes[1] == key->bytes[1]) {
            track->cursor = i;
            return 1;
        }
    }
    track->cursor = track->count - 1;
    return 0;
}

namespace {

// The binary search both seeks share. Returns true when an event of exactly `ticks` was met,
// with the cursor on it; otherwise the cursor is where the search ended.
bool SeekSearch(TrackHeader* track, std::uint32_t ticks) {
    const std::uint32_t last = track->count - 1;
    std::uint32_t lo = 0;
    std::uint32_t hi = last;
    track->cursor = last / 2;
    while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        track->cursor = mid;
        const std::uint32_t time = TimeOf(track, mid);
        if (ticks < time)
            hi = mid;
        else if (ticks > time)
            lo = mid + 1;
        else
            return true;
    }
    return false;
}

} // namespace

int TrackSeek(TrackHeader* track, std::int32_t ticks, TrackEvent* event) {
    if (!HasEvents(track))
        return 0;
    const std::uint32_t t = ticks < 0 ? 0 : static_cast<std::uint32_t>(ticks);
    const std::uint32_t last = track->count - 1;
    if (SeekSearch(track, t)) {
        std::uint32_t c = track->cursor;
        while (c > 0 && TimeOf(track, c) == t)
            --c;
        if (TimeOf(track, c) < t)
            ++c;
        track->cursor = c;
    } else {
        while (TimeOf(track, track->cursor) < t && track->cursor < last)
            ++track->cursor;
    }
    CopyOut(track, track->cursor, event);
    return 1;
}

int TrackSeekBack(TrackHeader* track, std::uint32_t ticks, TrackEvent* event) {
    if (!HasEvents(track))
        return 0;
    const std::uint32_t last = track->count - 1;
    if (SeekSearch(track, ticks)) {
        std::uint32_t c = track->cursor;
        while (c < last && TimeOf(track, c) == ticks)
            ++c;
        if (TimeOf(track, c) > ticks)
            --c;
        track->cursor = c;
    } else if (TimeOf(track, track->cursor) > ticks && track->cursor > 0) {
        --track->cursor;
    } else if (ticks >= TimeOf(track, last)) {
        track->cursor = last;
    }
    CopyOut(track, track->cursor, event);
    return 1;
}

int TrackIndexRange(TrackHeader* track, std::uint32_t from, std::int32_t to, std::uint32_t* first,
                    std::uint32_t* last) {
    if (first)
        *first = 0;
    if (last)
        *last = 0;
    if (!HasEvents(track))
        return 0;
    const std::uint32_t saved = track->cursor;
    TrackSeekBack(track, from, nullptr);
    const std::uint32_t low = track->cursor;
    TrackSeek(track, to, nullptr);
    const std::uint32_t high = track->cursor;
    track->cursor = saved;
    if (first)
        *first = low;
    if (last)
        *last = high;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Result flags

int TrackSetEventFlags(TrackHeader* track, std::uint32_t index, std::uint16_t bits) {
    if (!HasEvents(track) || index >= track->count)
        return 0;
    track->events[index].flags |= bits;
    return 1;
}

int TrackGetEventFlags(TrackHeader* track, std::uint32_t index, std::uint16_t* flags) {
    if (!HasEvents(track) || index >= track->count)
        return 0;
    if (flags)
        *flags = track->events[index].flags;
    return 1;
}

int TrackSetAllFlags(TrackHeader* track, std::uint16_t value) {
    if (!HasEvents(track))
        return 0;
    for (std::uint32_t i = 0; i < track->count; ++i)
        track->events[i].flags = value;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// List-wide cursor

int TrackListSeek(TrackList* list, std::int32_t ticks) {
    if (!list)
        return 0;
    for (TrackHeader* track = list->first; track; track = track->next)
        TrackSeek(track, ticks, nullptr);
    return 1;
}

int TrackListMark(TrackList* list) {
    if (!list)
        return 0;
    for (TrackHeader* track = list->first; track; track = track->next)
        track->playCursor = track->cursor;
    return 1;
}
