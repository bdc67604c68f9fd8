// Houses of gabled roofs (pentagonal prisms, ridges along x or y) on a
// half-metre grid, so that eaves, ridges, walls and gables of neighbours
// meet at one height or in one plane, joined one by one into a complex and
// now and then cut back by one; turned, moved to a site and rounded to
// 1e-7. Two slopes of different pitch sharing an eave, or ridges along one
// line, are cut along a line both faces hold, rounded apart: facets came
// back doubling back along it, and a house set flush against a neighbour's
// gable kept the wall between them. Each step must be sound, points
// sampled off every face must lie in it as the houses say, and slices
// along the first house's eaves and gable must part it soundly.

#include "sound_solid.h"

#include "Geometry/boolean/G3BooleanCalculator.h"
#include "Geometry/foundation/GArrayCollection.h"
#include "Geometry/foundation/GRandom.h"
#include "Geometry/mesh/G3Point.h"
#include "Geometry/processing/G3SurfaceEdit.h"
#include "Geometry/mesh/G3MeshCheck.h"
#include "Geometry/mesh/G3SurfaceMeasure.h"
#include "tests/mesh/mesh_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <string>

namespace {

using fixtures::ExpectSliceFills;
using fixtures::Faults;
using fixtures::P;

struct House {
    double lo[2], hi[2], eave, ridge;
    int along;  // the ridge's axis

    // How far p lies inside (negative: outside), by the nearest face.
    double Depth(const P& p) const
    {
        const int a = along, b = 1 - along;
        const double half = 0.5 * (hi[b] - lo[b]), rise = ridge - eave;
        const double slope = (ridge - rise * std::fabs(p[b] - lo[b] - half) / half - p[2]) * half /
                             std::hypot(half, rise);
        return std::min({p[a] - lo[a], hi[a] - p[a], p[b] - lo[b], hi[b] - p[b], p[2], slope});
    }

    G3Surface* Solid(const fixtures::Motion& m, double grid) const
    {
        const int a = along, b = 1 - along;
        const double profile[5][2] = {
            {lo[b], 0}, {hi[b], 0}, {hi[b], eave}, {0.5 * (lo[b] + hi[b]), ridge}, {lo[b], eave}};
        auto* s = new G3Surface();
        G3Vertex* v[10];
        for (int k = 0; k < 10; ++k) {
            P x;
            x[static_cast<std::size_t>(a)] = k < 5 ? lo[a] : hi[a];
            x[static_cast<std::size_t>(b)] = profile[k % 5][0];
            x[2] = profile[k % 5][1];
            P y = m.Apply(x);
            for (double& c : y)
                c = grid > 0 ? std::round(c / grid) * grid : c;
            v[k] = s->AddVertex(y[0], y[1], y[2], 0);
        }
        // Seen from outside the profile runs clockwise at lo[a] for a = x.
        const bool flip = along == 1;
        auto face = [&](std::vector<G3Vertex*> c) {
            if (flip)
                std::reverse(c.begin(), c.end());
            fixtures::Face(s, c);
        };
        face({v[0], v[4], v[3], v[2], v[1]});
        face({v[5], v[6], v[7], v[8], v[9]});
        for (int k = 0; k < 5; ++k)
            face({v[k], v[(k + 1) % 5], v[5 + (k + 1) % 5], v[5 + k]});
        s->FormPlaneEquation();
        return s;
    }
};

// A window 0.8 wide, 1 high and 0.3 deep pushed into the newest house's
// gable (lo along its ridge) or its wall (lo across it) by InsertFacet,
// where the face is the complex's outside there and the pocket lies in
// that house: the complex stays sound and loses the pocket's volume (or
// nothing, where no one facet holds the window). The pocket made goes to
// `pockets` (its box, local).
void ExpectWindowPushedIn(G3Surface* complex, const std::vector<House>& houses, int wall, const fixtures::Motion& m,
                          double grid, std::vector<std::array<P, 2>>& pockets)
{
    const House& h = houses.back();
    const int a = wall ? 1 - h.along : h.along, b = 1 - a;  // a: into the face
    P c[4], in = {0, 0, 0};
    in[static_cast<std::size_t>(a)] = 1;
    for (int q = 0; q < 4; ++q) {
        c[q][static_cast<std::size_t>(a)] = h.lo[a];
        c[q][static_cast<std::size_t>(b)] = 0.5 * (h.lo[b] + h.hi[b]) + (q == 1 || q == 2 ? 0.4 : -0.4);
        c[q][2] = 0.4 * (1 - wall) + (q >= 2 ? 1.0 : 0.0);
    }
    for (int q = 0; q < 9; ++q) {
        P p;
        for (int d = 0; d < 3; ++d)
            p[d] = c[0][d] + 0.5 * (q % 3) * (c[1][d] - c[0][d]) + 0.5 * (q / 3) * (c[3][d] - c[0][d]) - 0.01 * in[d];
        for (const House& other : houses)
            if (other.Depth(p) > -0.005)
                return;  // another house covers the face there
    }
    std::vector<std::unique_ptr<G3Point>> points;
    GArrayCollection contour;
    for (const P& x : c) {
        P y = m.Apply(x);
        for (double& v : y)
            v = grid > 0 ? std::round(v / grid) * grid : v;
        points.push_back(std::make_unique<G3Point>(y[0], y[1], y[2]));
        contour.add(points.back().get());
    }
    const P o = m.Apply({0, 0, 0}), w = m.Apply(in);
    G3Point inward(w[0] - o[0], w[1] - o[1], w[2] - o[2]);
    const double before = G3SurfaceVolume(complex);
    const bool made = G3SurfaceEdit(complex).InsertFacet(&contour, &inward, 0.3, nullptr) != nullptr;
    EXPECT_EQ("", Faults(complex)) << "wall " << wall;
    EXPECT_NEAR(before - (made ? 0.24 : 0.0), G3SurfaceVolume(complex), 1e-6 * before) << "wall " << wall;
    P far = c[2];
    far[static_cast<std::size_t>(a)] += 0.3;
    if (made)
        pockets.push_back({P{std::min(c[0][0], far[0]), std::min(c[0][1], far[1]), c[0][2]},
                           P{std::max(c[0][0], far[0]), std::max(c[0][1], far[1]), far[2]}});
}

TEST(CrossGables, ComplexesBuiltHouseByHouseHoldTheirPlan)
{
    std::mt19937 rng(20261212);
    auto half = [&](double lo, double hi) {
        return 0.5 * std::round(std::uniform_real_distribution<double>(lo, hi)(rng) / 0.5);
    };
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const double far = round % 3 == 0 ? 0.0 : round % 3 == 1 ? 5e5 : 5e6, grid = round % 2 ? 1e-7 : 0.0;
        const fixtures::Motion m = fixtures::Motion::Turn(
            {0, 0, 1}, std::uniform_real_distribution<double>(0, 6.3)(rng), {far, 0.6 * far, 0});
        std::vector<House> houses;
        std::vector<bool> cut;  // the house was taken away, not added
        std::vector<std::array<P, 2>> pockets;
        fixtures::SurfacePtr complex;
        const int count = 3 + static_cast<int>(rng() % 4);  // the last of 5 or 6 cut away
        for (int k = 0; k < count; ++k) {
            House h;
            h.along = static_cast<int>(rng() % 2);
            const int a = h.along, b = 1 - a;
            h.lo[a] = half(-2, 8), h.hi[a] = h.lo[a] + half(2, 10);
            h.lo[b] = half(-2, 8), h.hi[b] = h.lo[b] + half(2, 6);
            h.eave = k > 0 && rng() % 3 == 0 ? houses[0].eave : half(2, 4);
            h.ridge = h.eave + (rng() % 5 < 3 ? 0.5 : half(0.5, 1.5)) * (h.hi[b] - h.lo[b]);
            houses.push_back(h);
            cut.push_back(k == count - 1 && count >= 5);
            G3Surface* solid = h.Solid(m, grid);
            ASSERT_GT(G3SurfaceVolume(solid), 0.0);
            if (!complex) {
                complex.reset(solid);
                continue;
            }
            G3BooleanCalculator calc;
            complex.reset(cut.back() ? calc.Sub(complex.release(), solid) : calc.Add(complex.release(), solid));
            ASSERT_TRUE(complex) << "step " << k << ": " << calc.GetFailureReason();
            ASSERT_EQ("", Faults(complex.get())) << "step " << k;

            G3BooleanCalculator probe;
            GSRand(1);
            ASSERT_TRUE(probe.OpenFindIntersection(complex.get()));
            std::mt19937 pick(static_cast<unsigned>(round * 16 + k));
            auto at = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(pick); };
            int wrong = 0;
            for (int t = 0; t < 150; ++t) {
                const P p = {at(-3, 19), at(-3, 15), at(-0.5, 11)};
                bool inside = false, near = false;
                for (std::size_t j = 0; j < houses.size(); ++j) {
                    const double d = houses[j].Depth(p);
                    near = near || std::fabs(d) < 1e-3;
                    if (d > 0)
                        inside = !cut[j];
                }
                for (const auto& box : pockets)
                    near = near || (p[0] > box[0][0] - 1e-3 && p[0] < box[1][0] + 1e-3 && p[1] > box[0][1] - 1e-3 &&
                                    p[1] < box[1][1] + 1e-3 && p[2] > box[0][2] - 1e-3 && p[2] < box[1][2] + 1e-3);
                const P q = m.Apply(p);
                const SURF_CLASSIFY c = near ? SC_UNKNOWN : probe.FindVertexClassify(q.data());
                wrong += (c == SC_INSIDE && !inside) || (c == SC_OUTSIDE && inside);
            }
            probe.CloseFindIntersection(complex.get());
            EXPECT_EQ(0, wrong) << "step " << k;
            if (!cut.back())
                ExpectWindowPushedIn(complex.get(), houses, k % 2, m, grid, pockets);
        }
        // Sliced along the first house's eaves and its gable: both parts
        // sound and filling the complex.
        const P o = m.Apply({0, 0, 0}), at = m.Apply({houses[0].lo[0], 0, houses[0].eave});
        for (const P& n : {P{0, 0, 1}, P{1, 0, 0}}) {
            const P w = m.Apply(n);
            ExpectSliceFills(complex.get(), at, {w[0] - o[0], w[1] - o[1], w[2] - o[2]});
        }
    }
}

// Results that came back folded along a shared eave (one slit) and along
// collinear ridges (slits in three facets, one facet's inside another's):
// closing the slits keeps them closed and their volume.
TEST(CrossGables, FoldedResultsZipShut)
{
    for (const char* file : {"gables_eave_fold.dump", "gables_ridge_fold.dump"}) {
        SCOPED_TRACE(file);
        G3Surface s;
        ASSERT_TRUE(s.Load((std::string(G3_TEST_DATA_DIR) + "/boolean/data/" + file).c_str()));
        s.FormPlaneEquation();
        ASSERT_NE("", G3FoldCheck(&s));
        const double volume = G3SurfaceVolume(&s);
        const int facets = s.GetFacetCount();
        EXPECT_GT(s.ZipFolds(), 0);
        s.FormPlaneEquation();
        EXPECT_EQ("", Faults(&s));
        EXPECT_EQ(facets, s.GetFacetCount());
        EXPECT_NEAR(volume, G3SurfaceVolume(&s), 1e-9 * volume);
    }
}

}  // namespace
