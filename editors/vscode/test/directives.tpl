# SYNTAX TEST "source.qondel" "directives, conditions, names and patterns"
!ifdef DEBUG TRACE # debug builds
# <- punctuation.definition.directive.qondel
#^^ keyword.control.directive.qondel
#  ^^^ keyword.control.condition.qondel
#      ^^^^^ variable.other.name.qondel
#            ^^^^^ variable.other.name.qondel
#                  ^^^^^^^^^^^^^^ comment.line.number-sign.qondel
!ifndef NET
#^^ keyword.control.directive.qondel
#  ^ keyword.operator.negation.qondel
#   ^^^ keyword.control.condition.qondel
#       ^^^ variable.other.name.qondel
!elif$COMPILER gcc* clang-1? C:\\CC\*
#^^^^ keyword.control.directive.qondel
#    ^ punctuation.definition.variable.qondel
#     ^^^^^^^^ variable.other.environment.qondel
#              ^^^ string.unquoted.pattern.qondel
#                 ^ keyword.operator.wildcard.qondel
#                          ^ keyword.operator.wildcard.qondel
#                              ^^ constant.character.escape.qondel
#                                  ^^ constant.character.escape.qondel
#                                  ^^ - keyword.operator.wildcard.qondel
!iftrue
#  ^^^^ constant.language.boolean.qondel
!else
#^^^^ keyword.control.directive.qondel
!endif DEBUG
#^^^^^ keyword.control.directive.qondel
#      ^^^^^ comment.line.ignored.qondel
!include extra.mak
#^^^^^^^ keyword.other.directive.qondel
#        ^^^^^^^^^ - keyword
