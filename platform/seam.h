#pragma once
// One mechanism for every seam: the program reaches a seam's interface through
// SeamOf<TInterface>(), which holds the real implementation unless something
// has been put in its place; a TSeamReplacement does that for its lifetime.

template <class TInterface>
class TSeam {
public:
    explicit TSeam(TInterface& real) : real_(&real), current_(&real) { }
    TSeam(const TSeam&) = delete;
    TSeam& operator=(const TSeam&) = delete;

    TInterface& Current() const { return *current_; }
    // Puts seam in place (nullptr: the real one) and returns the one it replaced.
    TInterface* Replace(TInterface* seam)
    {
        TInterface* was = current_;
        current_ = seam ? seam : real_;
        return was;
    }

private:
    TInterface* real_;
    TInterface* current_;
};

// Instantiated for each seam beside its interface (platform/seams.h).
template <class TInterface>
TSeam<TInterface>& SeamOf();

// replacement answers for the seam while this object lives; the seam that was in
// place before comes back when it goes. The caller keeps ownership.
template <class TInterface>
class TSeamReplacement {
public:
    explicit TSeamReplacement(TInterface& replacement) : previous_(SeamOf<TInterface>().Replace(&replacement)) { }
    ~TSeamReplacement() { SeamOf<TInterface>().Replace(previous_); }
    TSeamReplacement(const TSeamReplacement&) = delete;
    TSeamReplacement& operator=(const TSeamReplacement&) = delete;

private:
    TInterface* previous_;
};
