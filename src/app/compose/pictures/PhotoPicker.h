#pragma once

// The photo picker: a file dialog for one existing picture file, window-modal over the window it
// is given and opened with open(), never exec(), so the event loop runs on. The platform theme
// gives the desktop portal's chooser where there is one, else Qt's own dialog at 720 × 480.
//
// The chosen file is read through ProvidedItems (a local regular file of at most 64 MiB, read off
// the GUI thread) and its bytes go on unchanged: whether they are a picture is the caller's call.
//
// Main thread.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QFileDialog;

namespace plinket {

class PhotoPicker : public QObject {
    Q_OBJECT
public:
    using Picked = std::function<void(std::optional<QByteArray>)>;

    static constexpr QSize dialogSize{720, 480};
    static QString title() { return tr("choose a picture"); }

    // `window` is what the dialog sits on; without one the dialog stands alone.
    explicit PhotoPicker(QWidget *window, QObject *parent = nullptr);
    ~PhotoPicker() override;

    // Opens a dialog. `picked` runs exactly once, on the main thread and never inside this call:
    // with the file's bytes, or none when the dialog was cancelled or closed, or the file could
    // not be read. A dialog that goes away unanswered (its window closed) answers none.
    void pick(Picked picked);

    // The dialog open now, if any.
    QFileDialog *dialog() const;

    // One filter of every picture type Qt reads, then one per type; each pattern also in capitals
    // (cameras name their files IMG_0001.JPG, and the patterns match case by case here).
    static QStringList nameFilters();

private:
    QPointer<QWidget> m_window;
    QPointer<QFileDialog> m_dialog;
};

} // namespace plinket
