#pragma once

#include <QtGlobal>

// How many rows a pull asks the server for at once: as many as the line brought within a
// few seconds in the batches before, so that a batch arrives well within the time a
// statement may take on any line (a slow one gets small batches, and each is applied as it
// comes), while a fast line is not held up by many small ones.
class BatchSize {
public:
    static constexpr int targetMs = 3000;

    // From `first` rows, never fewer than `least` nor more than `most`.
    BatchSize(int least, int first, int most);

    int rows() const { return m_rows; }
    // A batch of `asked` rows brought `got` in `ms`: a full one tells the line's pace. A
    // shorter one was the last of the changes, its time mostly the round trip.
    void took(int asked, int got, qint64 ms);
    // A batch did not arrive within the time a statement may take: a quarter as many at once.
    void cutShort();

private:
    int m_least;
    int m_most;
    int m_rows;
};
