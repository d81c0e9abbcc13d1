"""Finds personal and sensitive data in text and redacts it."""
