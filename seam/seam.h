#pragma once

#include <cassert>
#include <utility>

// A part of the program that tests replace: the message boxes, the file dialogs, the
// printers, the spreadsheet programs and the like. An interface derives from
// Seam<Interface> and names its own implementation in `static Interface &standard()`; the
// program reaches the part through Interface::current(), which is that implementation
// unless a replacement is in place.
template <class Interface>
class Seam {
public:
    static Interface &current() { return replacement() ? *replacement() : Interface::standard(); }

    // Puts a replacement in place for as long as it lives and the one before it back at its
    // end, so that replacements nest (a test's double inside a fixture's, the real printers
    // inside a recording one).
    class Replacing {
    public:
        explicit Replacing(Interface &with) : m_with(&with), m_before(std::exchange(replacement(), &with)) {}
        ~Replacing()
        {
            assert(replacement() == m_with && "replacements end in the reverse order of their start");
            replacement() = m_before;
        }
        Replacing(const Replacing &) = delete;
        Replacing &operator=(const Replacing &) = delete;

    private:
        Interface *m_with;
        Interface *m_before;
    };

private:
    static Interface *&replacement()
    {
        static Interface *in = nullptr;
        return in;
    }
};

// A double of a seam's interface that is in place from its construction to its destruction.
template <class Interface>
class StandIn : public Interface {
private:
    typename Seam<Interface>::Replacing m_inPlace{*this};
};
