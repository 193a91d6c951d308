#pragma once
// The table of Mandarin readings of Han characters: for one character its default
// reading and all its readings, each in a plain spelling (lower-case letters, no tone,
// ü written "ü") and a spelling with tone marks.
//
// The table is read from text lines "字<TAB>zhōng,zhòng" (tone-marked readings, the
// default first); the plain spelling is derived by taking the tone marks off. The built-in
// table is read in place from the compact form the build made of its text.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelm {

struct ReadingBlob;

// Views into the table's compact form, which lives as long as the table.
struct HanReading {
    std::string_view toneless;     // ling, lü
    std::string_view tone_marked;  // líng, lǘ
};

// A character's readings: indices into the table's distinct readings, read in place.
class HanReadingList {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = HanReading;
        using difference_type = std::ptrdiff_t;
        using pointer = const HanReading*;
        using reference = const HanReading&;
        iterator() = default;
        iterator(const std::uint32_t* id, const HanReading* all) : id_(id), all_(all) {}
        reference operator*() const { return all_[*id_]; }
        pointer operator->() const { return &all_[*id_]; }
        iterator& operator++() {
            ++id_;
            return *this;
        }
        iterator operator++(int) {
            iterator old = *this;
            ++id_;
            return old;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.id_ == b.id_; }

    private:
        const std::uint32_t* id_ = nullptr;
        const HanReading* all_ = nullptr;
    };

    HanReadingList() = default;
    HanReadingList(std::span<const std::uint32_t> ids, const HanReading* all) : ids_(ids), all_(all) {}
    iterator begin() const { return iterator(ids_.data(), all_); }
    iterator end() const { return iterator(ids_.data() + ids_.size(), all_); }
    std::size_t size() const { return ids_.size(); }
    bool empty() const { return ids_.empty(); }
    const HanReading& operator[](std::size_t i) const { return all_[ids_[i]]; }
    const HanReading& front() const { return all_[ids_.front()]; }

private:
    std::span<const std::uint32_t> ids_;
    const HanReading* all_ = nullptr;
};

class MandarinReadings {
public:
    MandarinReadings() = default;
    // Lines that do not hold one character, a TAB and at least one reading are skipped;
    // a character given twice keeps its first line.
    static MandarinReadings from_text(std::string_view text);
    // The table over the compact form (pinyin/reading_blob.h) where it lies; `bytes` must
    // outlive the table. None when they are no compact form.
    static std::optional<MandarinReadings> from_blob(std::string_view bytes);
    // The same over a form already opened.
    static MandarinReadings from_blob(const ReadingBlob& blob);

    // The character's first reading, or none when the table has no reading for it.
    std::optional<HanReading> default_reading(char32_t ch) const;
    // The character's readings in the table's order; empty when it has none.
    HanReadingList all_readings(char32_t ch) const;

    std::size_t size() const { return characters_.size(); }

    // The plain default readings of the block of Han characters with the characters of
    // each, as the compact form lays them out (ReadingBlob::default_readings): the readings
    // ascending by their bytes, the characters of reading r from chars[first[r]] on.
    struct DefaultReadings {
        std::vector<std::string_view> readings;
        std::span<const std::uint32_t> first;
        std::span<const std::uint32_t> chars;
    };
    const DefaultReadings& default_readings() const { return defaults_; }

private:
    std::optional<std::size_t> place(char32_t ch) const;

    // The characters ascending, where their readings start and the readings' indices, in
    // the compact form; the few distinct readings as views. A table made from a text owns
    // its form.
    std::shared_ptr<const std::string> owned_;
    std::span<const std::uint32_t> characters_;
    std::span<const std::uint32_t> first_;
    std::span<const std::uint32_t> reading_ids_;
    std::vector<HanReading> distinct_;
    DefaultReadings defaults_;
};

// Takes the tone marks off one tone-marked syllable: "lǘ" gives "lü", "ḿ" gives "m".
// Upper-case ASCII is folded to lower case.
std::string strip_tone_marks(std::string_view tone_marked);

// The process-wide table, built on first use from the built-in readings text.
const MandarinReadings& mandarin_readings();

}  // namespace zelm
