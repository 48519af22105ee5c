// Shows a message if a hook is set, then beeps when askStop answers yes.
void run() {
    if (auto show = core_services().showMessage) show("x"); int n = 0;
    if (output_services().askStop()) sys_beep();
}
