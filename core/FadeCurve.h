#pragma once
#include <juce_core/juce_core.h>

#include <atomic>

//==============================================================================
// The shape of a curved fade: the cubic Hermite spline through three points with given slopes (on
// each of its two intervals the cubic with those end values and end slopes). Outside the points the
// first and last intervals carry on.
//
// The shape is built off the audio thread and read by the audio thread without a lock: Build makes
// a new immutable table and publishes it with one atomic pointer exchange (release/acquire), so a
// reader sees either the old shape or the new one, never a mixture. The replaced table is freed by
// Build itself, on the building thread, once no reader that may still hold it is running; readers
// never wait, allocate or lock.
class FadeCurve
{
    // The spline's points and the four coefficients of each of its two intervals.
    struct Table;

public:
    FadeCurve();

    // Destroy only when no thread reads the curve any more.
    ~FadeCurve();

    // Message thread or another thread that is not the audio thread (it allocates, and waits until
    // readers of the replaced shape are done). Builds the spline through (x[i], y[i]) with the
    // slopes at those points; x must rise strictly and every value must be finite. Returns false
    // and keeps the current shape when the spline cannot be built (logged). Never call it while
    // the same thread holds a Reader of this curve: it would wait for itself.
    bool Build(const double (&x)[3], const double (&y)[3], const double (&slopes)[3]);

    // Any thread, the audio thread included.
    bool IsBuilt() const;

    // Any thread, the audio thread included: the value at x; 0 while the curve was never built.
    double Evaluate(double x) const;

    // Any thread, the audio thread included: holds the current shape for a series of evaluations,
    // so that a rebuild in between cannot mix two shapes within one block. Keep it no longer than
    // a block: a rebuild waits until it is gone.
    class Reader
    {
    public:
        explicit Reader(const FadeCurve& curve);
        ~Reader();

        bool IsBuilt() const noexcept { return table != nullptr; }

        // The value at x; 0 when the curve was never built.
        double Evaluate(double x) const noexcept;

    private:
        const FadeCurve& curve;
        const Table* table;

        JUCE_DECLARE_NON_COPYABLE(Reader)
    };

private:
    std::atomic<const Table*> current { nullptr };
    mutable std::atomic<int> readers { 0 };

    JUCE_DECLARE_NON_COPYABLE(FadeCurve)
};
