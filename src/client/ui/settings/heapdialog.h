// A modal dialog made on the heap. Its parent may be a window that goes while
// the dialog runs: a logout closes every plan window from inside the dialog's
// own event loop, and the window then deletes its children, the dialog too. A
// dialog on the stack does not survive that; this one is only forgotten.
#pragma once

#include <QPointer>

#include <optional>
#include <utility>

namespace tavik::ui {

template <class Dialog>
class HeapDialog
{
public:
    template <class... Args>
    explicit HeapDialog(Args &&...args) : m_dialog(new Dialog(std::forward<Args>(args)...))
    {}
    ~HeapDialog() { delete m_dialog.data(); }
    HeapDialog(const HeapDialog &) = delete;
    HeapDialog &operator=(const HeapDialog &) = delete;

    Dialog *operator->() const { return m_dialog.data(); }

    // The result of exec(), or nothing when the dialog went with its parent.
    std::optional<int> exec()
    {
        const int result = m_dialog->exec();
        if (!m_dialog)
            return std::nullopt;
        return result;
    }

private:
    QPointer<Dialog> m_dialog;
};

} // namespace tavik::ui
