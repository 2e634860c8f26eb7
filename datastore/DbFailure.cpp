/*
 * Builds the failure from a database error, kept whole; from another exception, whose text is kept
 * as the UTF-8 detail; or from an inner failure, whose cause is carried over under a new name and
 * message.
 */
#include "datastore/DbFailure.h"

DbFailure::DbFailure(QString context, QString message, const rdr::fb::FbError &error)
    : std::runtime_error(error.what())
    , m_context(std::move(context))
    , m_message(std::move(message))
    , m_database(error)
{
}

DbFailure::DbFailure(QString context, QString message, const std::exception &cause)
    : std::runtime_error(cause.what())
    , m_context(std::move(context))
    , m_message(std::move(message))
    , m_detail(QString::fromUtf8(cause.what()))
{
}

DbFailure::DbFailure(QString context, QString message, const DbFailure &inner)
    : std::runtime_error(inner)
    , m_context(std::move(context))
    , m_message(std::move(message))
    , m_database(inner.m_database)
    , m_detail(inner.m_detail)
{
}
