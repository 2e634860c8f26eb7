#pragma once
// TXmlSaveDoc: the writer of the intermediate file.
//
// The document is written while it is built: every element goes to a temporary file in
// call order, so that a file of any size is written with constant memory. The output is
// CP932 ("Shift_JIS" in the declaration), converted only by platform/Cp932.h, with no
// indentation; texts are escaped once (& < > in text, & < > " in attribute values).
//
// Streaming model. CreateRoot opens the document element; AddNode opens a child element
// and returns its handle; AddValue writes a complete child element with its text. The
// open elements form one path from the root down: appending to an element closes every
// element that was opened below it since, so a closed element can never receive children
// again (trying to is a programming error and throws std::logic_error). The handle of an
// element stays valid while the element is open. Schedules therefore write their rows
// one after the other:
//
//     TXmlNode data = doc.AddNode({}, u"DATA");
//     TXmlNode block = doc.AddNode(data, u"HJK160119");
//     for (each row) {
//         TXmlNode row = doc.AddNode(block, u"TEIGAKU_MEISAI_19", u"line", QString::number(n));
//         doc.AddValue(row, u"KAMOKU", name);              // ... one per item
//     }                                                    // the next AddNode(block, ...) closes row
//
// All or nothing. A document bound to its target path (constructor argument) writes into
// a temporary file in the target's folder (platform/AtomicFile.h); SaveToFile(that path)
// closes the open elements, syncs the file, renames it over the target in one step and
// syncs the folder; a failed flush or sync fails the save.
// A document without a target path writes to a temporary file in the temporary folder and
// SaveToFile(path) copies it into a temporary file beside path before renaming it. Until
// SaveToFile succeeds no file of the target name is created or changed; a document that is
// destroyed unsaved, or whose run failed, leaves nothing behind.
//
// File-system failures (folder missing, disk full, no permission, a failed sync, a target
// that is not a regular file) raise EDataExportError
// with code 7, so the finishing step reports them like any other failed export.

#include <QString>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QFileDevice;
class TXmlSaveDoc;
namespace platform {
class AtomicFile;
}

/// Handle of an open element of a TXmlSaveDoc; a default-constructed handle is "absent".
class TXmlNode {
public:
    TXmlNode() = default;
    bool isNull() const { return m_doc == nullptr; }
    explicit operator bool() const { return m_doc != nullptr; }

private:
    friend class TXmlSaveDoc;
    TXmlNode(const TXmlSaveDoc *doc, quint64 serial)
        : m_doc(doc)
        , m_serial(serial)
    {
    }
    const TXmlSaveDoc *m_doc = nullptr;
    quint64 m_serial = 0;
};

/// Complete elements with text, written apart from a document (by another thread, for
/// instance) and placed into it later as children of one element
/// (TXmlSaveDoc::AddFragment): the same bytes as TXmlSaveDoc::AddValue writes for each.
class TXmlFragment {
public:
    /// An element name checked once, with its tags, for writing many elements of it.
    class Name {
    public:
        explicit Name(QStringView name); ///< std::invalid_argument for a name XML cannot carry
    private:
        friend class TXmlFragment;
        QString m_name;
        std::string m_open, m_close, m_empty;
    };

    /// Appends the element name holding value as text, as TXmlSaveDoc::AddValue without
    /// attribute would; raises the same errors for a name or text XML cannot carry.
    void AddValue(QStringView name, QStringView value);
    void AddValue(const Name &name, QStringView value);
    void clear() { m_bytes.clear(); }
    std::string_view bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

class TXmlSaveDoc {
public:
    /// version and encoding go into the XML declaration; standalone is declared only
    /// when it is not empty. The encoding must name CP932 ("Shift_JIS", "Windows-31J",
    /// "CP932"; std::invalid_argument otherwise). targetPath binds the document to its
    /// file (see above); nothing is created until CreateRoot.
    explicit TXmlSaveDoc(const QString &version = QStringLiteral("1.0"),
                         const QString &encoding = QStringLiteral("Shift_JIS"),
                         const QString &standalone = QString(),
                         const QString &targetPath = QString());
    /// Discards an unsaved document and its temporary file.
    ~TXmlSaveDoc();

    TXmlSaveDoc(const TXmlSaveDoc &) = delete;
    TXmlSaveDoc &operator=(const TXmlSaveDoc &) = delete;

    /// Path the document is bound to; empty when unbound.
    const QString &TargetPath() const { return m_targetPath; }

    /// Writes the declaration and opens the document element. Only one root exists;
    /// the namespace URI, when not empty, is declared on it as the default namespace.
    TXmlNode CreateRoot(QStringView name, QStringView namespaceUri = {});
    /// The document element (absent before CreateRoot).
    TXmlNode DocumentElement() const;

    /// Opens a new last child of parent (of the document element when parent is absent),
    /// with one attribute when attrName is not empty, and returns it.
    TXmlNode AddNode(const TXmlNode &parent, QStringView name, QStringView attrName = {},
                     QStringView attrValue = {});
    /// Writes a complete last child of parent holding value as text (empty: an empty
    /// element), with one attribute when attrName is not empty. parent must be given.
    void AddValue(const TXmlNode &parent, QStringView name, QStringView value,
                  QStringView attrName = {}, QStringView attrValue = {});

    /// Writes the elements of a TXmlFragment (its bytes(), possibly kept elsewhere in
    /// between) as the last children of parent. parent must be given.
    void AddFragment(const TXmlNode &parent, std::string_view fragment);

    /// Closes every open element and stores the document at path, replacing any file
    /// of that name in one step. A bound document accepts only its own path. A document
    /// is saved once; afterwards it accepts no further calls.
    void SaveToFile(const QString &path);

    bool IsSaved() const { return m_state == State::Saved; }

private:
    enum class State { Empty, Writing, Saved, Failed };
    struct OpenElement {
        quint64 serial;
        QString name;
    };

    void openOutput();
    qsizetype indexOfOpen(const TXmlNode &parent, const char *operation) const;
    void closeAbove(qsizetype index);
    void closeTop();
    void startElement(QStringView name, QStringView attrName, QStringView attrValue);
    void finish();
    void flushBuffer();
    [[noreturn]] void fail(const QString &detail, const QString &target = QString());
    void ensureWriting(const char *operation) const;

    QString m_version;
    QString m_encoding;
    QString m_standalone;
    QString m_targetPath;

    State m_state = State::Empty;
    std::unique_ptr<platform::AtomicFile> m_target; // bound: the target's temporary file
    std::unique_ptr<QFileDevice> m_spool;           // unbound: a spool in the temporary folder
    std::string m_buffer; // bytes not yet handed to the file
    std::vector<OpenElement> m_open;
    bool m_startTagOpen = false; // the last start tag still lacks its ">" (it may become "/>")
    quint64 m_nextSerial = 1;
};
