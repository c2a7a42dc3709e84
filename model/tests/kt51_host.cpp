/*
 * kt51_host.cpp - the tests' host simulator for kt51 instances and its text trace.
 */
#include "kt51_host.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kt51host {
namespace {

// Drives model instances through simulated time and records what they report as text. Instances
// are added with their stimulus, start evaluates them at time 0, and runUntil then moves now_ to
// the earliest pending stimulus or wake-up and evaluates the instances concerned. Each evaluation
// feeds in the inputs due, reads back the results and appends them to one shared line list, which
// trace later joins. The free functions format values and messages, or rework finished traces for
// comparison.
const char kLogicChars[] = "01XLHWZUD";

// The bound keeps the string's terminating null out of reach: 8 is the last valid index, 9 and
// above give '?'.
char logicChar(uint32_t v) { return v < 9 ? kLogicChars[v] : '?'; }

struct OutputGroup {
    const char *name;
    uint32_t first;
    uint32_t width;
};

/* POUT as one bus; the scalar outputs on their own. */
const OutputGroup kOutputs[] = {
    {"POUT", POUT0, 8}, {"SYNC", SYNC, 1}, {"TMR", TMR, 1}, {"HALT", HALT, 1}, {"PIO", PIO, 1},
};

const char *const kWindowNames[] = {"ACC", "B", "PC", "IR", "PSW", "TIMER", "RAM"};

} // namespace

// Example: {1,1,0,0,0,0,0,0} is 3 in (8+3)/4 = 2 digits, so "03"; {0,1,7} has an unknown bit and
// gives "U10". No bits give an empty text.
std::string valueText(const std::vector<uint32_t> &bits)
{
    bool known = true;
    uint64_t value = 0;
    for (size_t b = 0; b < bits.size(); ++b) {
        known = known && bits[b] <= 1;
        value |= uint64_t(bits[b] & 1u) << b;
    }
    if (known && !bits.empty() && bits.size() <= 64) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "%0*llX", int((bits.size() + 3) / 4), static_cast<unsigned long long>(value));
        return buf;
    }
    std::string text;
    // The test sees b before the decrement, so the unsigned index runs from size-1 down to 0
    // without wrapping.
    for (size_t b = bits.size(); b-- > 0;)
        text += logicChar(bits[b]);
    return text;
}

std::string windowLabel(uint32_t window, uint32_t arrayIndex)
{
    // A window beyond the table still gets a name, for example "W7".
    std::string name = window < sizeof kWindowNames / sizeof kWindowNames[0] ? kWindowNames[window]
                                                                              : "W" + std::to_string(window);
    if (window == WIN_RAM)
        name += "[" + std::to_string(arrayIndex) + "]";
    return name;
}

std::string oneLine(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

std::vector<Stimulus> programStimulus(uint32_t pin, uint64_t untilPs)
{
    std::vector<Stimulus> s = {{0, CLK, 0}, {0, RST, 1}, {0, IRQ, 0}, {0, PIO, 6}};
    for (uint32_t b = 0; b < 8; ++b)
        s.push_back(Stimulus{0, PIN0 + b, (pin >> b) & 1u});
    // Odd multiples of 5000 drive CLK high, so it rises at 5000, 15000 and so on. At 20000 the
    // quotient is 4, so RST goes low together with a falling CLK; with untilPs below 20000 it
    // stays high.
    for (uint64_t t = 5000; t <= untilPs; t += 5000) {
        s.push_back(Stimulus{t, CLK, uint32_t((t / 5000) % 2)});
        if (t == 20000)
            s.push_back(Stimulus{t, RST, 0});
    }
    return s;
}

// Each decade below -12 multiplies the factor by ten, so unit -15 gives 1000 and 2 ps become host
// time 2000.
Host::Host(int32_t unit) : factor_(1)
{
    for (int32_t u = unit; u < -12; ++u)
        factor_ *= 10;
}

void Host::add(const std::string &label, Kt51Model &model, std::vector<Stimulus> stimulus)
{
    // evaluate only looks at the front of the list, so it must ascend in time. The stable sort
    // also keeps changes of equal time in the order given.
    std::stable_sort(stimulus.begin(), stimulus.end(),
                     [](const Stimulus &a, const Stimulus &b) { return a.ps < b.ps; });
    Instance inst;
    inst.label = label;
    // Only the address is kept, so the model must stay alive until it is replaced or no longer
    // evaluated.
    inst.model = &model;
    inst.stimulus = std::move(stimulus);
    instances_.push_back(std::move(inst));
}

// Returns the first match and throws when there is none. The reference points into instances_, so
// a later add may invalidate it.
Host::Instance &Host::find(const std::string &label)
{
    for (Instance &inst : instances_)
        if (inst.label == label)
            return inst;
    throw std::invalid_argument("no instance " + label);
}

// Stimulus position, pending wake-ups and known outputs stay, so the new model carries on in the
// middle of the run.
void Host::replace(const std::string &label, Kt51Model &model) { find(label).model = &model; }

void Host::remove(const std::string &label)
{
    // With its stimulus used up and no wake-ups left, runUntil finds nothing due for the instance.
    // The entry itself stays, so its label can still be found.
    Instance &inst = find(label);
    inst.next = inst.stimulus.size();
    inst.wakes.clear();
}

void Host::note(const std::string &label, const std::vector<std::string> &messages)
{
    const Instance &inst = find(label);
    for (const std::string &m : messages)
        line(inst, oneLine(m));
}

void Host::line(const Instance &inst, const std::string &text)
{
    char head[32];
    std::snprintf(head, sizeof head, "%12llu ", static_cast<unsigned long long>(now_));
    lines_.emplace_back(inst.label, head + inst.label + " " + text);
}

// Lines come out in a fixed order: outputs, windows, wake-ups, messages. Traces are compared as
// text, so changing that order changes the result.
void Host::evaluate(Instance &inst, bool dc)
{
    std::vector<std::pair<uint32_t, uint32_t>> changes;
    // Takes every change due now, so that simultaneous inputs reach the model in one setPorts call
    // before it is evaluated.
    for (; inst.next < inst.stimulus.size() && hostTime(inst.stimulus[inst.next].ps) == now_; ++inst.next)
        changes.emplace_back(inst.stimulus[inst.next].port, inst.stimulus[inst.next].value);
    if (!changes.empty())
        inst.model->setPorts(changes);
    const Reported r = inst.model->evaluate(now_, dc);

    // A set of group indexes gives one line per bus however many of its bits changed, in the order
    // of kOutputs.
    std::set<size_t> touched;
    for (const auto &[port, value] : r.outputs) {
        inst.outputs[port] = value;
        for (size_t g = 0; g < sizeof kOutputs / sizeof kOutputs[0]; ++g)
            if (port >= kOutputs[g].first && port < kOutputs[g].first + kOutputs[g].width)
                touched.insert(g);
    }
    for (size_t g : touched) {
        std::vector<uint32_t> bits;
        for (uint32_t b = 0; b < kOutputs[g].width; ++b) {
            const auto v = inst.outputs.find(kOutputs[g].first + b);
            // A report may name only some bits of a bus; the others come from earlier reports, or
            // show as U (7) if never reported.
            bits.push_back(v == inst.outputs.end() ? 7u : v->second);
        }
        line(inst, std::string(kOutputs[g].name) + "=" + valueText(bits));
    }
    for (const auto &[window, arrayIndex] : r.windows)
        line(inst, windowLabel(window, arrayIndex) + "=" + valueText(inst.model->window(window, arrayIndex)));
    for (uint64_t delay : r.wakeups) {
        line(inst, "wake +" + std::to_string(delay));
        // A delay of 0 stores now_ itself, which makes the instance due again in the next pass.
        // Equal times merge into one wake-up.
        inst.wakes.insert(now_ + delay);
    }
    for (const std::string &m : inst.model->messages())
        line(inst, oneLine(m));
}

void Host::start()
{
    now_ = 0;
    for (Instance &inst : instances_)
        evaluate(inst, true);
}

void Host::runUntil(uint64_t ps)
{
    const uint64_t until = hostTime(ps);
    for (;;) {
        uint64_t next = UINT64_MAX;
        for (const Instance &inst : instances_) {
            if (inst.next < inst.stimulus.size())
                next = std::min(next, hostTime(inst.stimulus[inst.next].ps));
            if (!inst.wakes.empty())
                next = std::min(next, *inst.wakes.begin());
        }
        // Later events stay queued, so a run can be split over several calls.
        if (next == UINT64_MAX || next > until)
            return;
        now_ = next;
        /* Repeat the time step while an instance asks to be evaluated again at once. */
        for (unsigned pass = 0;; ++pass) {
            // Stops instances that keep asking for delay 0 and would otherwise hold time still
            // forever.
            if (pass == 1000)
                throw std::runtime_error("kt51 host: more than 1000 evaluations in one time step");
            bool any = false;
            for (Instance &inst : instances_) {
                const bool stimulus = inst.next < inst.stimulus.size() && hostTime(inst.stimulus[inst.next].ps) == now_;
                // Erased before evaluate, so that a delay-0 wake-up added there survives to the
                // next pass. Erasing apart from the stimulus test also clears a wake-up that
                // coincides with an input, which then costs one evaluation, not two.
                const bool due = inst.wakes.erase(now_) > 0;
                if (stimulus || due) {
                    evaluate(inst, false);
                    any = true;
                }
            }
            if (!any)
                break;
        }
    }
}

std::string Host::trace(const std::string &label) const
{
    std::string out;
    for (const auto &[owner, text] : lines_)
        if (label.empty() || owner == label)
            out += text + "\n";
    return out;
}

std::string withoutLines(const std::string &trace, const std::string &text)
{
    std::istringstream in(trace);
    std::string out, l;
    while (std::getline(in, l))
        if (l.find(text) == std::string::npos)
            out += l + "\n";
    return out;
}

std::string linesUntil(const std::string &trace, uint64_t until)
{
    // Stops at the first later line, so the trace must ascend in time. std::stoull skips the
    // leading blanks and throws on a line that does not begin with a number.
    std::istringstream in(trace);
    std::string out, line;
    while (std::getline(in, line) && std::stoull(line) <= until)
        out += line + "\n";
    return out;
}

std::string relabel(std::string trace, const std::string &label)
{
    // The search resumes behind the inserted text; otherwise the label "u0" would match itself
    // endlessly.
    for (size_t at = 0; (at = trace.find(" u0 ", at)) != std::string::npos; at += label.size() + 2)
        trace.replace(at, 4, " " + label + " ");
    return trace;
}

std::string goldenTrace(const std::string &dir, int32_t unit)
{
    std::ifstream in(dir + "/host_unit" + std::to_string(unit) + ".trace");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace kt51host
