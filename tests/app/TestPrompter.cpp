/*
 * Stands in for the real prompts in tests. Each question is first appended to the shared call list
 * and then answered from the front of the queue for its kind, so a test queues answers before it
 * runs a command and reads the calls afterwards. Answers are used up in the order they were
 * queued, and open and save prompts draw on one queue.
 */
#include "TestPrompter.h"

std::vector<CTestPrompter::Call> CTestPrompter::CallsOf(const std::string& kind) const {
    std::vector<Call> out;
    for (const Call& c : calls)
        if (c.kind == kind) out.push_back(c);
    return out;
}

std::vector<std::string> CTestPrompter::Messages() const {
    std::vector<std::string> out;
    for (const Call& c : calls)
        if (c.kind == "message") out.push_back(c.text);
    return out;
}

MsgResult CTestPrompter::MessageBox(const std::string& text, const std::string& caption,
                                    dornakell::MessageIcon icon, MsgButtons) {
    Call c;
    c.kind = "message";
    c.text = text;
    c.caption = caption;
    c.icon = icon;
    calls.push_back(c);
    if (messageAnswers.empty()) return MsgResult::Ok;
    MsgResult r = messageAnswers.front();
    messageAnswers.pop_front();
    return r;
}

bool CTestPrompter::File(const char* kind, const std::string& filter, int& filterIndex,
                         std::string& path) {
    Call c;
    c.kind = kind;
    c.filter = filter;
    // Taken before the answer overwrites filterIndex, so the record keeps what the caller passed
    // in.
    c.filterIndex = filterIndex;
    calls.push_back(c);
    if (fileAnswers.empty()) return false;
    auto a = fileAnswers.front();
    fileAnswers.pop_front();
    // A queued Cancel is used up too, and leaves path and filterIndex as the caller set them.
    if (!a) return false;
    path = a->path;
    filterIndex = a->filterIndex;
    return true;
}

bool CTestPrompter::OpenFileName(const std::string& filter, int& filterIndex, std::string& path) {
    return File("open", filter, filterIndex, path);
}

bool CTestPrompter::SaveFileName(const std::string& filter, int& filterIndex, std::string& path) {
    return File("save", filter, filterIndex, path);
}

bool CTestPrompter::ChooseColor(PromptColor& colour) {
    Call c;
    c.kind = "color";
    calls.push_back(c);
    if (colorAnswers.empty()) return false;
    auto a = colorAnswers.front();
    colorAnswers.pop_front();
    if (!a) return false;
    colour = *a;
    return true;
}

bool CTestPrompter::RunDialogAny(int dialogId, std::any& settings) {
    Call c;
    c.kind = "dialog";
    c.dialogId = dialogId;
    calls.push_back(c);
    if (dialogAnswers.empty()) return false;
    // Copied out, because pop_front destroys the queued function before it is called.
    auto a = dialogAnswers.front();
    dialogAnswers.pop_front();
    return a(settings);
}
