#pragma once

// How coroutines are written here, for the compiler the project builds with: GCC 12's coroutines
// mishandle temporaries, and the faults show as text gone from a string or token long after the
// line that caused them. Every coroutine follows two rules.
//
// 1. Nothing temporary inside a co_await expression. GCC 12 destroys some temporaries of an
//    awaited expression twice. The awaited task or future is a named local, and so is every
//    argument of the call that makes it:
//
//        const QNetworkRequest request(url);
//        auto sending = httpSend(session, request, call);
//        HttpAnswer answer = co_await std::move(sending);
//
//        QFuture<Board> loading = QtConcurrent::run(&BoardStore::load, store);
//        Board board = co_await loading;
//
//    The same goes for a value chosen by a conditional (name it first) and for a co_await inside
//    an aggregate initialiser (await into a named variable, then build the aggregate).
//
// 2. co_return never names a member: GCC 12 moves from it. Copy the member into a local and return
//    that.
//
// Code that relies on a rule says so with a short reference to this header.
