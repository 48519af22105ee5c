// Readers of what the program sends to cutting devices: HP-GL, DM/PL and G-code turned back into
// the lines the tool cut (one polyline for each stretch with the tool down), and the distance
// between two sets of such lines, to tell whether they trace the same outlines.
#pragma once

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kaltest {

struct CutPoint {
    double x, y;
};
using CutLine = std::vector<CutPoint>;

namespace detail {

// Collects the tool's way: a stretch with the tool down becomes one line.
class CutPen {
  public:
    void up() {
        finish();
        down_ = false;
    }
    void down() {
        if (!down_) line_ = {at_};
        down_ = true;
    }
    void to(CutPoint p) {
        if (down_) {
            if (line_.empty()) line_.push_back(at_);
            line_.push_back(p);
        }
        at_ = p;
    }
    CutPoint at() const { return at_; }
    std::vector<CutLine> done() {
        finish();
        return std::move(lines_);
    }

  private:
    void finish() {
        if (line_.size() > 1) lines_.push_back(line_);
        line_.clear();
        if (down_) line_.push_back(at_);
    }
    bool down_ = false;
    CutPoint at_{0, 0};
    CutLine line_;
    std::vector<CutLine> lines_;
};

// The arc around centre c from the pen's point, sweep degrees (positive counter-clockwise), in
// steps of at most two degrees.
inline void arcAround(CutPen& pen, CutPoint c, double sweep) {
    const CutPoint from = pen.at();
    const double r = std::hypot(from.x - c.x, from.y - c.y);
    const double a0 = std::atan2(from.y - c.y, from.x - c.x);
    const int n = std::max(1, int(std::ceil(std::fabs(sweep) / 2)));
    for (int i = 1; i <= n; ++i) {
        const double a = a0 + sweep * M_PI / 180 * i / n;
        pen.to({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
}

inline bool startsNumber(const std::string& s, size_t at) {
    return at < s.size() && (std::isdigit(static_cast<unsigned char>(s[at])) || s[at] == '-' ||
                             s[at] == '+' || s[at] == '.');
}

// A decimal number (no exponent, no hexadecimal: "0X12" is the number 0 before an X word).
inline double number(const std::string& s, size_t& at) {
    if (at < s.size() && s[at] == '+') ++at;
    const char* begin = s.c_str() + at;
    double v = 0;
    const auto [end, ec] =
        std::from_chars(begin, s.c_str() + s.size(), v, std::chars_format::fixed);
    at += size_t(end - begin);
    return ec == std::errc() ? v : 0;
}

}  // namespace detail

// HP-GL: IN, PU, PD, PA, PR and AA (the arc's chord angle is ignored: its steps are finer); every
// other instruction is skipped with its parameters.
inline std::vector<CutLine> readHpgl(const std::string& s) {
    detail::CutPen pen;
    bool relative = false;
    size_t at = 0;
    while (at < s.size()) {
        if (!std::isalpha(static_cast<unsigned char>(s[at]))) {
            ++at;
            continue;
        }
        const std::string op = s.substr(at, 2);
        at += 2;
        std::vector<double> p;
        for (;;) {
            while (at < s.size() && (s[at] == ',' || s[at] == ' '))
                ++at;
            if (!detail::startsNumber(s, at)) break;
            p.push_back(detail::number(s, at));
        }
        if (op == "IN") {
            pen.up();
            relative = false;
        } else if (op == "PU" || op == "PD" || op == "PA" || op == "PR") {
            if (op == "PU") pen.up();
            if (op == "PD") pen.down();
            if (op == "PA") relative = false;
            if (op == "PR") relative = true;
            for (size_t i = 0; i + 1 < p.size(); i += 2) {
                const CutPoint from = pen.at();
                pen.to(relative ? CutPoint{from.x + p[i], from.y + p[i + 1]}
                                : CutPoint{p[i], p[i + 1]});
            }
        } else if (op == "AA" && p.size() >= 3) {
            detail::arcAround(pen, {p[0], p[1]}, p[2]);
        }
    }
    return pen.done();
}

// DM/PL: U and D lift and lower the tool, ",x,y" goes to an absolute point; the rest (the
// device's own strings, feeds) carries no point.
inline std::vector<CutLine> readDmpl(const std::string& s) {
    detail::CutPen pen;
    size_t at = 0;
    while (at < s.size()) {
        const char c = s[at++];
        if (c == 'U') pen.up();
        if (c == 'D') pen.down();
        if (c != ',' || !detail::startsNumber(s, at)) continue;
        const double x = detail::number(s, at);
        if (at >= s.size() || s[at] != ',') continue;
        ++at;
        pen.to({x, detail::number(s, at)});
    }
    return pen.done();
}

// G-code, line by line: G0 moves, G1 cuts straight, G2 and G3 cut arcs of radius R clockwise and
// counter-clockwise (a negative R takes the longer way); a line without G keeps the last motion.
inline std::vector<CutLine> readGcode(const std::string& s) {
    detail::CutPen pen;
    int motion = 0;
    size_t at = 0;
    while (at < s.size()) {
        size_t end = s.find('\n', at);
        if (end == std::string::npos) end = s.size();
        const std::string line = s.substr(at, end - at);
        at = end + 1;
        bool hasX = false, hasY = false, hasR = false;
        double x = pen.at().x, y = pen.at().y, r = 0;
        for (size_t i = 0; i < line.size();) {
            const char w = char(std::toupper(static_cast<unsigned char>(line[i++])));
            if (!std::isalpha(static_cast<unsigned char>(w)) || !detail::startsNumber(line, i))
                continue;
            const double v = detail::number(line, i);
            if (w == 'G' && v >= 0 && v <= 3) motion = int(v);
            if (w == 'X') x = v, hasX = true;
            if (w == 'Y') y = v, hasY = true;
            if (w == 'R') r = v, hasR = true;
        }
        if (!hasX && !hasY) continue;
        if (motion == 0) {
            pen.up();
            pen.to({x, y});
            continue;
        }
        pen.down();
        const CutPoint from = pen.at();
        const double dx = x - from.x, dy = y - from.y, chord = std::hypot(dx, dy);
        if (motion == 1 || !hasR || chord == 0 || std::fabs(r) < chord / 2) {
            pen.to({x, y});
            continue;
        }
        // The centre lies left of the chord for a short counter-clockwise arc.
        const double h = std::sqrt(r * r - chord * chord / 4);
        const bool clockwise = motion == 2;
        const double side = (clockwise ? -1 : 1) * (r < 0 ? -1 : 1);
        const CutPoint c{from.x + dx / 2 - side * h * dy / chord,
                         from.y + dy / 2 + side * h * dx / chord};
        double sweep =
            (std::atan2(y - c.y, x - c.x) - std::atan2(from.y - c.y, from.x - c.x)) * 180 / M_PI;
        if (clockwise && sweep > 0) sweep -= 360;
        if (!clockwise && sweep < 0) sweep += 360;
        detail::arcAround(pen, c, sweep);
        pen.to({x, y});
    }
    return pen.done();
}

// The pieces of a set of lines sorted into square cells, for distances up to a cell's size.
class LineGrid {
  public:
    LineGrid(const std::vector<CutLine>& lines, double cell) : cell_(cell) {
        for (const CutLine& l : lines)
            for (size_t i = 0; i + 1 < l.size(); ++i) {
                const CutPoint a = l[i], b = l[i + 1];
                for (long cx = key(std::min(a.x, b.x)); cx <= key(std::max(a.x, b.x)); ++cx)
                    for (long cy = key(std::min(a.y, b.y)); cy <= key(std::max(a.y, b.y)); ++cy)
                        cells_[{cx, cy}].push_back({a, b});
            }
    }
    // The distance of p from the nearest piece; exact up to a cell's size, at least that beyond.
    double distance(CutPoint p) const {
        double best = cell_;
        for (long cx = key(p.x) - 1; cx <= key(p.x) + 1; ++cx)
            for (long cy = key(p.y) - 1; cy <= key(p.y) + 1; ++cy) {
                auto found = cells_.find({cx, cy});
                if (found == cells_.end()) continue;
                for (const auto& [a, b] : found->second) {
                    const double vx = b.x - a.x, vy = b.y - a.y, len2 = vx * vx + vy * vy;
                    double t = len2 > 0 ? ((p.x - a.x) * vx + (p.y - a.y) * vy) / len2 : 0;
                    t = std::clamp(t, 0.0, 1.0);
                    best = std::min(best, std::hypot(p.x - a.x - t * vx, p.y - a.y - t * vy));
                }
            }
        return best;
    }

  private:
    long key(double v) const { return long(std::floor(v / cell_)); }
    double cell_;
    std::map<std::pair<long, long>, std::vector<std::pair<CutPoint, CutPoint>>> cells_;
};

// The farthest any point of a lies from the lines b, counted up to cell (then cell itself).
inline double farthestFrom(const std::vector<CutLine>& a, const std::vector<CutLine>& b,
                           double cell = 8) {
    const LineGrid grid(b, cell);
    double worst = 0;
    for (const CutLine& l : a)
        for (CutPoint p : l)
            worst = std::max(worst, grid.distance(p));
    return worst;
}

}  // namespace kaltest
