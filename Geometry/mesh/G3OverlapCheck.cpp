// Facets lying on one another: their normals agree within kPlaneEqual
// (either way round), every corner of one lies within kPlaneSide of the
// other's plane and an inner point of it (of the first few), or a piece of
// its boundary, inside the other, clear of its boundary (kInFacet); both
// tolerances times the coordinates' scale. Only
// pairs whose boxes meet (widened by that plane band) are tried: through a
// box hash over one shell's facets, the other's queried where their boxes
// meet its envelope. Nothing rounds but the inner points, and nothing is
// changed.

#include "Geometry/mesh/G3MeshCheck.h"

#include "Geometry/math/GEnvelope.h"
#include "Geometry/math/GTolerance.h"
#include "Geometry/mesh/G3BoxHash.h"
#include "Geometry/mesh/G3Edge.h"
#include "Geometry/mesh/G3Facet.h"
#include "Geometry/mesh/G3FacetIterators.h"
#include "Geometry/mesh/G3Shell.h"
#include "Geometry/mesh/G3Vertex.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using GTolerance::kPlaneEqual;

// g lies on f: every corner of g within `side` of f's plane, and an inner
// point of g (one of the first few it offers) or a piece of its boundary
// inside f, off its boundary (`inFacet`). Only g's corners are held to f's plane: a long facet's
// plane, fitted to corners rounded off it, may stand farther than `side`
// off a small facet's far corners and still hold it where they overlap;
// and two faces parting at a hair's angle (a wedge a slice leaves) are not
// on one another where they part.
constexpr int kInnerPoints = 3;
// Edge pairs one facet pair may cost the boundary test: beyond it (two
// coplanar facets of thousands of edges each) only inner points are tried.
constexpr long kBoundaryPairs = 1L << 20;

// The contours of f as lists of corners.
void Contours(G3Facet* f, std::vector<std::vector<const double*>>& out)
{
    out.clear();
    for (G3ContourWalker w(f); w.Next();) {
        if (w.OpensLoop() || out.empty())
            out.emplace_back();
        out.back().push_back(w.GetEntry()->GetXYZ());
    }
}

// A piece of g's boundary runs inside f, clear of f's boundary. Two facets
// overlapping in part need not hold each other's inner points, but the
// boundary of their common part is made of pieces of theirs, and unless
// the two cover the same region (which the inner points find) one of
// those pieces runs inside the other facet. g's edges are cut where f's
// corners lie on them (within `inFacet`) and where f's edges cross them,
// in f's projection (i, j); the middle of each piece is tried.
bool BoundaryInside(G3Facet* g, G3Facet* f, int i, int j, double inFacet)
{
    std::vector<std::vector<const double*>> gc, fc;
    Contours(g, gc);
    Contours(f, fc);
    long pairs = 0, gn = 0;
    for (const auto& c : gc)
        gn += static_cast<long>(c.size());
    for (const auto& c : fc)
        pairs += gn * static_cast<long>(c.size());
    if (pairs > kBoundaryPairs)
        return false;
    std::vector<double> cuts;
    for (const auto& c : gc) {
        for (std::size_t k = 0; k < c.size(); ++k) {
            const double* a = c[k];
            const double* b = c[(k + 1) % c.size()];
            const double ex = b[i] - a[i], ey = b[j] - a[j];
            const double len2 = ex * ex + ey * ey;
            if (!(len2 > 4.0 * inFacet * inFacet))
                continue;
            cuts.assign({0.0, 1.0});
            for (const auto& d : fc) {
                for (std::size_t m = 0; m < d.size(); ++m) {
                    const double* p = d[m];
                    const double* q = d[(m + 1) % d.size()];
                    // f's corner p on g's edge.
                    const double px = p[i] - a[i], py = p[j] - a[j];
                    const double t = (px * ex + py * ey) / len2;
                    if (t > 0.0 && t < 1.0 && std::fabs(px * ey - py * ex) <= inFacet * std::sqrt(len2))
                        cuts.push_back(t);
                    // f's edge p -> q crossing g's edge.
                    const double qx = q[i] - a[i], qy = q[j] - a[j];
                    const double sp = ex * py - ey * px, sq = ex * qy - ey * qx;
                    if (!((sp < 0.0 && sq > 0.0) || (sp > 0.0 && sq < 0.0)))
                        continue;
                    const double u = sp / (sp - sq);
                    const double cx = px + u * (qx - px), cy = py + u * (qy - py);
                    const double tc = (cx * ex + cy * ey) / len2;
                    if (tc > 0.0 && tc < 1.0)
                        cuts.push_back(tc);
                }
            }
            std::sort(cuts.begin(), cuts.end());
            for (std::size_t k2 = 1; k2 < cuts.size(); ++k2) {
                if (!((cuts[k2] - cuts[k2 - 1]) * (cuts[k2] - cuts[k2 - 1]) * len2 > 4.0 * inFacet * inFacet))
                    continue;
                const double t = 0.5 * (cuts[k2] + cuts[k2 - 1]);
                const double mid[3] = {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])};
                G3Vertex* onA = nullptr;
                G3Vertex* onB = nullptr;
                if (f->PointInFacet(i, j, mid, &onA, &onB, inFacet) && !onA && !onB)
                    return true;
            }
        }
    }
    return false;
}

bool LiesOn(G3Facet* g, G3Facet* f, double side, double inFacet)
{
    int gi = 0, gj = 1, fi = 0, fj = 1;
    g->GetMaxCoo(&gi, &gj);
    f->GetMaxCoo(&fi, &fj);
    const double* pf = f->GetPlane();
    for (G3ContourWalker w(g); w.Next();) {
        const double* x = w.GetEntry()->GetXYZ();
        if (!(std::fabs(pf[0] * x[0] + pf[1] * x[1] + pf[2] * x[2] + pf[3]) < side))
            return false;
    }
    double last[3] = {0, 0, 0};
    for (int k = 0; k < kInnerPoints; ++k) {
        double p[3];
        if (!(k == 0 ? g->GeneratePointInFacetConcave(gi, gj, p) : g->GenerateOtherPointInFacet(gi, gj, k, p)))
            break;
        if (k > 0 && p[0] == last[0] && p[1] == last[1] && p[2] == last[2])
            break;  // no other inner point left
        std::copy(p, p + 3, last);
        G3Vertex* onA = nullptr;
        G3Vertex* onB = nullptr;
        if (f->PointInFacet(fi, fj, p, &onA, &onB, inFacet) && !onA && !onB)
            return true;
    }
    return BoundaryInside(g, f, fi, fj, inFacet);
}

bool Usable(const G3Facet* f) { return f && !f->IsPlaneZero() && f->GetFirstEdge(); }

std::vector<GEnvelope> Boxes(G3Shell* s, double widen)
{
    std::vector<GEnvelope> boxes(static_cast<std::size_t>(s->GetFacetCount()));
    for (int k = 0; k < s->GetFacetCount(); ++k) {
        s->GetFacet(k)->FormEnvelope(&boxes[static_cast<std::size_t>(k)]);
        boxes[static_cast<std::size_t>(k)].Extend(widen);
    }
    return boxes;
}

} // namespace

bool G3FacetsOnOneAnother(G3Shell* s, G3Shell* other, double scale, int* first, int* second)
{
    if (!s || !(scale > 0.0))
        return false;
    const double side = GTolerance::kPlaneSide * scale, inFacet = GTolerance::kInFacet * scale;
    // The hash goes over the shell of fewer facets; pairs are named from s.
    const bool swap = other && other->GetFacetCount() < s->GetFacetCount();
    G3Shell* hashed = other ? (swap ? other : s) : s;
    G3Shell* queried = other ? (swap ? s : other) : s;
    const std::vector<GEnvelope> boxes = Boxes(hashed, side);
    GEnvelope reach;
    for (const GEnvelope& b : boxes)
        reach.Add(&b);
    const G3BoxHash index(boxes);
    std::vector<int> near;
    for (int k = 0; k < queried->GetFacetCount(); ++k) {
        G3Facet* f = queried->GetFacet(k);
        if (!Usable(f))
            continue;
        GEnvelope box;
        f->FormEnvelope(&box);
        box.Extend(side);
        if (!box.IsIntersectXYZ(&reach))
            continue;
        const double* pf = f->GetPlane();
        index.Candidates(box, near);
        for (const int m : near) {
            G3Facet* g = hashed->GetFacet(m);
            if ((!other && m <= k) || !Usable(g) || !box.IsIntersectXYZ(&boxes[static_cast<std::size_t>(m)]))
                continue;
            const double* pg = g->GetPlane();
            if (std::fabs(std::fabs(pf[0] * pg[0] + pf[1] * pg[1] + pf[2] * pg[2]) - 1.0) >= kPlaneEqual)
                continue;
            if (LiesOn(g, f, side, inFacet) || LiesOn(f, g, side, inFacet)) {
                // From s first: the queried facet is s's unless s was hashed.
                const bool fromS = !other || swap;
                if (first)
                    *first = fromS ? k : m;
                if (second)
                    *second = fromS ? m : k;
                return true;
            }
        }
    }
    return false;
}

std::string G3OverlapCheck(G3Shell* s)
{
    int f = -1, g = -1;
    if (!G3FacetsOnOneAnother(s, nullptr, 1.0, &f, &g))
        return std::string();
    return "facet: lies on another (" + std::to_string(f) + ", " + std::to_string(g) + ")";
}
