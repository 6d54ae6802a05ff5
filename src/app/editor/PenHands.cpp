/*
 * Holds the pen's state and announces changes to it. The setters go through store(), which writes
 * first and reports whether the value differed, so a listener reads the new state.
 */
#include "app/editor/PenHands.h"

namespace plinket {

namespace {

template <typename T>
bool store(T &field, T value)
{
    // Compared before the assignment, which overwrites the old value.
    const bool changed = !(field == value);
    field = std::move(value);
    return changed;
}

} // namespace

PenHands::PenHands(QObject *parent) : QObject(parent) {}

void PenHands::setTool(std::optional<Tool> tool)
{
    if (store(m_tool, tool))
        emit toolChanged();
}

void PenHands::setInk(const QString &ink)
{
    if (store(m_ink, ink))
        emit inkChanged();
}

void PenHands::setNib(double nib)
{
    if (store(m_nib, nib))
        emit nibChanged();
}

void PenHands::setErasing(const QSet<InkRef> &erasing)
{
    if (store(m_erasing, erasing))
        emit erasingChanged();
}

} // namespace plinket
