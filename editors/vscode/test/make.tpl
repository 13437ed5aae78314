# SYNTAX TEST "source.qondel" "the make text between directives"
# A comment line of the template
# <----------------------------- comment.line.number-sign.qondel
CFLAGS += -O2 $(DEFS) # tuned
# <------ variable.other.assignment.make.qondel
#      ^^ keyword.operator.assignment.make.qondel
#             ^^^^^^^ variable.other.make.qondel
#                     ^^^^^^^ comment.line.number-sign.make.qondel
all: $(PROGRAM)
# <--- entity.name.function.target.make.qondel
#  ^ punctuation.separator.key-value.make.qondel
#    ^^^^^^^^^^ variable.other.make.qondel
  $(CC) -o $@ $^
# ^^^^^ variable.other.make.qondel
#          ^^ variable.other.make.qondel
#             ^^ variable.other.make.qondel
!IFDEF X
# <-------- - keyword
