/*
 * Bundles the shell's services for item windows and builds the function that opens the recipient
 * picker.
 */
#include "itemservices.h"

#include "shell/shellcontext.h"

namespace tavik::ui {

PickFn pickerOf(const Directory &dir, const Varnix &v, SettingsStore *store)
{
    // dir and v are captured by reference and store as a pointer, so all three must outlive the
    // returned function; each call runs a fresh modal picker.
    return
        [&dir, &v, store](QWidget *parent, int role, int typeId) -> std::optional<QList<TSelUserForm::Pick>> {
            TSelUserForm picker(dir, v, store, parent);
            picker.typeid_ = typeId;
            picker.Roleid = role;
            if (picker.exec() != QDialog::Accepted)
                return std::nullopt;
            return picker.picks();
        };
}

ItemServices itemServices(const ShellContext &ctx)
{
    return {ctx.session,     ctx.dir,      ctx.vars,
            ctx.attachments, ctx.exporter, pickerOf(ctx.dir, ctx.vars, &ctx.store)};
}

} // namespace tavik::ui
