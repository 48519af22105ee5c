// Clean: a report kept for the command layer; the beep in this comment is not a call.
struct Record {
    void (*beep)();
    int (*askStop)();
};
int askOwner(int code);
void run() { ovl_report(3); }
