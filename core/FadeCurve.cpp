#include "core/FadeCurve.h"

#include "core/SessionLogger.h"

#include <interpolation.h>

#include <cmath>
#include <exception>
#include <memory>

struct FadeCurve::Table
{
    static constexpr int pointCount = 3;
    static constexpr int intervalCount = pointCount - 1;

    double x[pointCount] {};
    double coefficients[intervalCount][4] {};   // c0 + c1 t + c2 t^2 + c3 t^3, t = x - x of the interval's start

    double Evaluate(double at) const noexcept
    {
        // The interval whose right end is the first point at or above x (the first interval at the
        // middle point), the end intervals carrying on outside the points.
        int interval = 0;
        while (interval < intervalCount - 1 && x[interval + 1] < at)
            ++interval;
        const auto& c = coefficients[interval];
        const double t = at - x[interval];
        return c[0] + t * (c[1] + t * (c[2] + t * c[3]));
    }
};

static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<const void*>::is_always_lock_free);

FadeCurve::FadeCurve() = default;

FadeCurve::~FadeCurve()
{
    delete current.load(std::memory_order_acquire);
}

bool FadeCurve::Build(const double (&x)[3], const double (&y)[3], const double (&slopes)[3])
{
    if (!(x[0] < x[1] && x[1] < x[2]))
    {
        LogSessionMessage("The points of a fade curve do not rise", "FadeCurve::Build()");
        return false;
    }

    auto table = std::make_unique<Table>();
    try
    {
        alglib::real_1d_array xs, ys, ds;
        xs.setcontent(Table::pointCount, x);
        ys.setcontent(Table::pointCount, y);
        ds.setcontent(Table::pointCount, slopes);

        alglib::spline1dinterpolant spline;
        alglib::spline1dbuildhermite(xs, ys, ds, Table::pointCount, spline);

        alglib::ae_int_t unpackedPoints = 0;
        alglib::real_2d_array intervals;
        alglib::spline1dunpack(spline, unpackedPoints, intervals);
        if (unpackedPoints != Table::pointCount || intervals.rows() != Table::intervalCount || intervals.cols() < 6)
        {
            LogSessionMessage("Unexpected spline table of " + juce::String((int) unpackedPoints) + " points",
                              "FadeCurve::Build()");
            return false;
        }

        for (int interval = 0; interval < Table::intervalCount; ++interval)
        {
            table->x[interval] = intervals[interval][0];
            for (int k = 0; k < 4; ++k)
                table->coefficients[interval][k] = intervals[interval][2 + k];
        }
        table->x[Table::intervalCount] = intervals[Table::intervalCount - 1][1];
    }
    catch (const alglib::ap_error& e)
    {
        LogSessionMessage("Cannot build the fade curve: " + juce::String(e.msg.c_str()), "FadeCurve::Build()");
        return false;
    }
    catch (const std::exception& e)
    {
        LogSessionMessage("Cannot build the fade curve: " + juce::String(e.what()), "FadeCurve::Build()");
        return false;
    }

    // Publish the new table, then free the old one once every reader that may have taken it has
    // let go. A reader counts itself in before it loads the pointer, so a reader that is not
    // counted after the exchange can only see the new table.
    const Table* old = current.exchange(table.release(), std::memory_order_seq_cst);
    while (readers.load(std::memory_order_seq_cst) != 0)
        juce::Thread::yield();
    delete old;
    return true;
}

bool FadeCurve::IsBuilt() const
{
    return current.load(std::memory_order_acquire) != nullptr;
}

double FadeCurve::Evaluate(double x) const
{
    const Reader reader(*this);
    return reader.Evaluate(x);
}

FadeCurve::Reader::Reader(const FadeCurve& curveToRead) : curve(curveToRead)
{
    curve.readers.fetch_add(1, std::memory_order_seq_cst);
    table = curve.current.load(std::memory_order_seq_cst);
}

FadeCurve::Reader::~Reader()
{
    curve.readers.fetch_sub(1, std::memory_order_release);
}

double FadeCurve::Reader::Evaluate(double x) const noexcept
{
    return table != nullptr ? table->Evaluate(x) : 0.0;
}
