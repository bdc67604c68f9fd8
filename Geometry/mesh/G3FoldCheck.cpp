// Contours doubling back: a corner where a contour turns back along the
// line it came in on (a spike out and back, a corner put on the wrong side
// of its neighbour along a straight run). Both legs must be at least kWeld
// long, and the shorter leg's far end must lie within kWeld of the longer
// leg's line: a leg shorter than the weld is a hair edge, which every later
// pass takes for one point, and a sharp corner of a thin facet turns
// farther off. A loop of two edges is a slit along which other facets
// meet the facet (solids touching along an edge), not a fold. Nothing
// rounds and nothing is changed.

#include "Geometry/mesh/G3MeshCheck.h"

#include "Geometry/math/GTolerance.h"
#include "Geometry/mesh/G3Facet.h"
#include "Geometry/mesh/G3FacetIterators.h"
#include "Geometry/mesh/G3Shell.h"
#include "Geometry/mesh/G3Vertex.h"

#include <cmath>
#include <string>

using GTolerance::kWeld;

bool G3TurnsBack(const double* a, const double* b, const double* c)
{
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double v[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
    if (u[0] * v[0] + u[1] * v[1] + u[2] * v[2] >= 0.0)
        return false;
    const double lu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    const double lv = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (std::fmin(lu, lv) < kWeld)
        return false;
    const double w[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    // |u x v| / max(|u|, |v|): the shorter leg's end off the longer's line.
    return std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]) < kWeld * std::fmax(lu, lv);
}

namespace {

// The corners of one loop as they come, each tested once its successor is
// known; the loop's first two wait for its last.
class LoopTurns {
public:
    // Takes the next corner; whether the corner before it turns back.
    bool Add(const double* x)
    {
        bool back = false;
        if (count >= 2)
            back = G3TurnsBack(before, last, x);
        if (count < 2)
            (count == 0 ? first : second) = x;
        before = last;
        last = x;
        ++count;
        return back;
    }
    // The loop closed: whether its last or first corner turns back.
    bool Close() const
    {
        return count >= 3 && (G3TurnsBack(before, last, first) || G3TurnsBack(last, first, second));
    }

private:
    const double* first = nullptr;
    const double* second = nullptr;
    const double* before = nullptr;
    const double* last = nullptr;
    int count = 0;
};

} // namespace

bool G3ContourDoublesBack(G3Facet* f)
{
    LoopTurns loop;
    for (G3ContourWalker w(f); w.Next();) {
        if (w.OpensLoop()) {
            if (loop.Close())
                return true;
            loop = LoopTurns();
        }
        if (loop.Add(w.GetEntry()->GetXYZ()))
            return true;
    }
    return loop.Close();
}

std::string G3FoldCheck(G3Shell* s)
{
    for (int k = 0; s && k < s->GetFacetCount(); ++k)
        if (G3ContourDoublesBack(s->GetFacet(k)))
            return "facet: contour doubles back (" + std::to_string(k) + ")";
    return std::string();
}
