#pragma once
// TMojiBunkatu: splits a text into items, either at a delimiter (delimited-list rules
// with the double quote as quote character) or into pieces of a fixed CP932 byte width
// that never cut a double-byte character.

#include <QString>
#include <QStringList>

class TMojiBunkatu {
public:
    /// The field delimiter of SetText; "," by default.
    QChar Delimiter = u',';

    TMojiBunkatu() = default;

    void Clear();

    /// Splits text into fields. Outside quotes a field ends at the delimiter or at a
    /// blank (any character up to and including the space); leading blanks are
    /// skipped. A field opened by a double quote runs to the next single double quote
    /// and may hold delimiters, blanks and doubled quotes (read as one quote); a quote
    /// that is never closed runs to the end of the text. A delimiter that ends the
    /// text adds an empty last field. A text without any field gives one empty item.
    void SetText(QStringView text);

    /// Cuts the CP932 form of text, from the left, into pieces of at most width
    /// bytes. A piece whose last byte would be the lead byte of a double-byte
    /// character stops one byte earlier. An empty text gives one empty item. With
    /// width 1 a double-byte character cannot fit and forms a piece of its own (two
    /// bytes) rather than being cut. Throws std::invalid_argument when width < 1.
    void SetTextByWidth(QStringView text, int width);

    int Count() const { return int(m_items.size()); }
    /// The item at index; the empty text for an index below 0 or at or above Count.
    QString Item(int index) const;
    const QStringList &Items() const { return m_items; }

private:
    QStringList m_items;
};

/// The version guard: a and b are dotted versions of one to three numeric fields,
/// compared as one number of two digits per field ("10.0.0" is 100000, "9.5" 90500).
/// A field that is not a number counts 0; a text with more than three fields counts 0
/// as a whole. True when a's number is above 0 and not below b's.
bool IsVersionSupported(QStringView a, QStringView b);
